#include "Workbench/Settings/SettingsTestFixture.h"

#include "Model/Base/SPManagedObject.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOUnit.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Storage/Document/AmbrelDocumentServices.h"
#include "Storage/Document/INPersistentDocument.h"
#include "Storage/Document/SPSyncManager.h"
#include "Sync/Decisions/SPSyncDecisionsController.h"
#include "Sync/Exchange/SPFileBasedSyncAdapter.h"
#include "Sync/Manager/SPSyncEngine.h"
#include "Workbench/Settings/INPreferenceSyncViewController.h"
#include "Workbench/Workbench/INWorkbench.h"

// The shell's test support (through the fixture) prints Qt strings already.
#define AMBREL_TEST_PRINTS_QT_STRINGS
#include "Sync/SyncTestSupport.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

namespace {

using namespace SettingsTest;

// The databases open with the application's sync engine.
class INPreferenceSyncViewControllerTest : public SettingsFixture
{
protected:
    void SetUp() override
    {
        AmbrelDocumentServices::setSharedSyncManagerFactory(&SPSyncEngine::makeSyncManager);
        SettingsFixture::SetUp();
    }
    void TearDown() override
    {
        SettingsFixture::TearDown();
        AmbrelDocumentServices::setSharedSyncManagerFactory({});
    }
};

// The page opens on this device; a saved change becomes an iteration of it, listed with its changes.
TEST_F(INPreferenceSyncViewControllerTest, SyncPage_ShowsThisDeviceAndItsIterations)
{
    auto *page = showPage<INPreferenceSyncViewController>("Sync");
    ASSERT_NE(page, nullptr);
    SPFileBasedSyncAdapter *adapter = page->syncDataSource();
    ASSERT_NE(adapter, nullptr);
    ASSERT_TRUE(adapter->registeredDevice().has_value());
    EXPECT_EQ(page->selectedDevice().uniqueID(), adapter->registeredDevice()->uniqueID());
    EXPECT_FALSE(page->sharedFolder().isEmpty());

    const qsizetype before = page->selectedDeviceIterations().size();
    MOUnit::insertUnitWithDisplayString(QStringLiteral("pallet"), context());
    ASSERT_TRUE(save(m_workbench));
    m_workbench->document()->syncManager()->sync();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            page->reload();
            return page->selectedDeviceIterations().size() > before;
        },
        10000));
    const SPIterationInfo last = page->selectedDeviceIterations().last();
    EXPECT_TRUE(page->changesOfIteration(last).contains(QStringLiteral("pallet")))
        << page->changesOfIteration(last).toStdString();
    EXPECT_FALSE(page->deviceIterationInfo().isEmpty());
    EXPECT_GE(page->view()->findChild<QTableView *>(QStringLiteral("iterationsTable"))->model()->rowCount(), 1);
    EXPECT_EQ(page->lastProblem(), "None");
    screenshot("settings-sync");
}

// The shared folder goes away (an unmounted share): the page says why sync waits, in words, until a sync
// gets through again.
TEST_F(INPreferenceSyncViewControllerTest, SyncPage_SaysWhySyncWaits)
{
    auto *page = showPage<INPreferenceSyncViewController>("Sync");
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->syncDataSource(), nullptr);
    auto *problem = page->view()->findChild<QLabel *>(QStringLiteral("problemField"));
    ASSERT_NE(problem, nullptr);
    EXPECT_EQ(problem->text(), "None");

    const QString package = m_workbench->document()->filePath();
    const QString away = package + QStringLiteral(".away");
    ASSERT_TRUE(QDir().rename(package, away));
    ASSERT_TRUE(QDir().mkdir(package));
    m_workbench->document()->syncManager()->sync();
    settle();
    EXPECT_NE(problem->text(), "None");
    EXPECT_EQ(problem->text(), page->lastProblem());
    EXPECT_EQ(problem->text(), m_workbench->document()->syncStall().localizedDescription());
    screenshot("settings-sync-problem");

    ASSERT_TRUE(QDir().rmdir(package));
    ASSERT_TRUE(QDir().rename(away, package));
    m_workbench->document()->syncManager()->sync();
    settle();
    EXPECT_EQ(problem->text(), "None");
}

// Two devices change one client's company before either syncs: this device's value gives way, and the
// page lists that decision with the value kept and the value dropped, which can be restored from there.
TEST_F(INPreferenceSyncViewControllerTest, SyncPage_ListsTheEditsSyncGaveUp)
{
    auto *page = showPage<INPreferenceSyncViewController>("Sync");
    ASSERT_NE(page, nullptr);
    ASSERT_NE(page->decisions(), nullptr);
    auto *table = page->view()->findChild<QTableView *>(QStringLiteral("decisionsTable"));
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->model()->rowCount(), 0);

    auto *client = context().insertNewObject<MOClient>(QString::fromLatin1(MOClient::kEntityName));
    client->setCompany(QStringLiteral("Acme"));
    const QString id = SPManagedObject::uniqueIDOfObject(client);
    ASSERT_TRUE(save(m_workbench));
    m_workbench->document()->syncManager()->sync();
    settle();

    SyncDevice other(m_workbench->document()->filePath(), QStringLiteral("DEVICE-B"));
    other.setEventsBetweenParts(false);
    ASSERT_TRUE(other.open());
    ASSERT_TRUE(other.sync()) << other.lastError().toString().toStdString();
    ASSERT_NE(other.object(id), nullptr);
    other.set(id, QStringLiteral("company"), QStringLiteral("Acme by B"));
    other.save();
    ASSERT_TRUE(other.sync()) << other.lastError().toString().toStdString();

    client->setCompany(QStringLiteral("Acme by A"));
    ASSERT_TRUE(save(m_workbench));
    m_workbench->document()->syncManager()->sync();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            page->reload();
            return table->model()->rowCount() > 0;
        },
        10000));
    EXPECT_EQ(client->company(), "Acme by B");
    const QAbstractItemModel *rows = table->model();
    EXPECT_EQ(rows->index(0, SPSyncDecisionsController::Kept).data().toString(), "Acme by B");
    EXPECT_EQ(rows->index(0, SPSyncDecisionsController::Dropped).data().toString(), "Acme by A");
    screenshot("settings-sync-decisions");

    // Restored from the page: the dropped value is the client's again.
    table->selectRow(0);
    auto *restore = page->view()->findChild<QPushButton *>(QStringLiteral("restoreButton"));
    ASSERT_NE(restore, nullptr);
    ASSERT_TRUE(restore->isEnabled());
    QTest::mouseClick(restore, Qt::LeftButton);
    settle();
    EXPECT_EQ(client->company(), "Acme by A");
}

} // namespace
