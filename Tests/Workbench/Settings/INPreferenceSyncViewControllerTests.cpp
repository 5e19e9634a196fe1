#include "Workbench/Settings/SettingsTestFixture.h"

#include "Model/Entities/MOUnit.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Storage/Document/AmbrelDocumentServices.h"
#include "Storage/Document/INPersistentDocument.h"
#include "Storage/Document/SPSyncManager.h"
#include "Sync/Exchange/SPFileBasedSyncAdapter.h"
#include "Sync/Manager/SPSyncEngine.h"
#include "Workbench/Settings/INPreferenceSyncViewController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QDir>
#include <QLabel>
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

} // namespace
