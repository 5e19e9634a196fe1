#include "Workbench/Settings/SettingsTestFixture.h"

#include "Model/Base/SPManagedObject.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOUnit.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Storage/Document/AmbrelDocumentServices.h"
#include "Storage/Document/INPersistentDocument.h"
#include "Storage/Document/SPSyncManager.h"
#include "Sync/Decisions/SPSyncDecisionsController.h"
#include "Sync/Exchange/SPFileBasedSyncAdapter.h"
#include "Sync/Manager/SPSyncEngine.h"
#include "Workbench/Settings/INPreferenceSyncViewController.h"
#include "Workbench/Settings/INSyncChangesModel.h"
#include "Workbench/Workbench/INWorkbench.h"

#include "Sync/SyncTestSupport.h"

#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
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

    // The shared folder unmounted (its bare mount point in its place) or back, then a sync.
    void syncWithThePackageAway(bool away)
    {
        const QString package = m_workbench->document()->filePath();
        const QString aside = package + QStringLiteral(".away");
        if (away) {
            ASSERT_TRUE(QDir().rename(package, aside));
            ASSERT_TRUE(QDir().mkdir(package));
        } else {
            ASSERT_TRUE(QDir().rmdir(package));
            ASSERT_TRUE(QDir().rename(aside, package));
        }
        m_workbench->document()->syncManager()->sync();
        settle();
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
    EXPECT_FALSE(page->deviceIterationInfo().isEmpty());
    auto *iterations = page->view()->findChild<QTableView *>(QStringLiteral("iterationsTable"));
    auto *changes = page->view()->findChild<QTableView *>(QStringLiteral("changesTable"));
    ASSERT_NE(iterations, nullptr);
    ASSERT_NE(changes, nullptr);
    ASSERT_GE(iterations->model()->rowCount(), 1);
    EXPECT_EQ(page->lastProblem(), "None");

    // The iteration that holds the new unit, chosen in the list from the last one up (a timed sync may
    // have pushed one after it), lists the unit as a user reads it.
    m_workbench->window()->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_workbench->window()));
    const QAbstractItemModel *rows = changes->model();
    const auto palletRow = [rows] {
        for (int row = 0; row < rows->rowCount(); ++row) {
            if (rows->index(row, INSyncChangesModel::Object).data().toString() == "Unit “pallet”")
                return row;
        }
        return -1;
    };
    int unitRow = -1;
    for (int iteration = iterations->model()->rowCount() - 1; unitRow < 0 && iteration >= 0; --iteration) {
        iterations->selectRow(iteration);
        settle();
        unitRow = palletRow();
    }
    ASSERT_GE(unitRow, 0) << "iterations: " << iterations->model()->rowCount();
    EXPECT_EQ(rows->index(unitRow, INSyncChangesModel::Change).data().toString(), "Added");
    const QString values = rows->index(unitRow, INSyncChangesModel::Values).data().toString();
    EXPECT_TRUE(values.contains(QStringLiteral("displayString: pallet"))) << values.toStdString();
    EXPECT_FALSE(values.contains(QStringLiteral("uniqueID"))) << values.toStdString();
    // Every column reads whole: none is narrower than its widest text.
    for (int column = 0; column + 1 < rows->columnCount(); ++column) {
        EXPECT_GE(changes->columnWidth(column), static_cast<QAbstractItemView *>(changes)->sizeHintForColumn(column))
            << "column " << column;
    }
    screenshot("settings-sync");
}

// However small the window, each list keeps rows in sight: the page scrolls instead of squeezing them.
TEST_F(INPreferenceSyncViewControllerTest, SyncPage_ListsKeepRowsInSightWhenTheWindowIsSmall)
{
    auto *page = showPage<INPreferenceSyncViewController>("Sync");
    ASSERT_NE(page, nullptr);
    QWidget *window = m_workbench->window();
    window->resize(760, 460);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    settle();
    for (const char *name : { "devicesTable", "iterationsTable", "changesTable", "decisionsTable" }) {
        auto *table = page->view()->findChild<QTableView *>(QLatin1String(name));
        ASSERT_NE(table, nullptr) << name;
        const int rowsInSight = (table->viewport()->height()) / table->verticalHeader()->defaultSectionSize();
        EXPECT_GE(rowsInSight, 2) << name << " is " << table->height() << " px high";
    }
    screenshot("settings-sync-small", QSize(760, 460));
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

    ASSERT_NO_FATAL_FAILURE(syncWithThePackageAway(true));
    EXPECT_NE(problem->text(), "None");
    EXPECT_EQ(problem->text(), page->lastProblem());
    EXPECT_EQ(problem->text(), m_workbench->document()->syncStall().localizedDescription());
    screenshot("settings-sync-problem");

    ASSERT_NO_FATAL_FAILURE(syncWithThePackageAway(false));
    EXPECT_EQ(problem->text(), "None");
}

// The same stall in the workbench window itself, above its panes: in words while sync waits, gone once
// a sync gets through.
TEST_F(INPreferenceSyncViewControllerTest, WorkbenchWindow_SaysWhySyncWaits_UntilASyncGetsThrough)
{
    auto *banner = m_workbench->window()->findChild<QLabel *>(QStringLiteral("syncStallLabel"));
    ASSERT_NE(banner, nullptr);
    m_workbench->document()->syncManager()->sync();
    settle();
    EXPECT_TRUE(banner->isHidden());

    ASSERT_NO_FATAL_FAILURE(syncWithThePackageAway(true));
    const Error &stall = m_workbench->document()->syncStall();
    ASSERT_FALSE(stall.isNull());
    EXPECT_FALSE(banner->isHidden());
    EXPECT_EQ(banner->text(), "Sync waits: " + stall.localizedDescription());
    EXPECT_FALSE(stall.localizedDescription().isEmpty());
    screenshot("workbench-sync-waits", QSize(900, 560));

    ASSERT_NO_FATAL_FAILURE(syncWithThePackageAway(false));
    EXPECT_TRUE(banner->isHidden());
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

using INSyncChangesModelTest = SettingsFixture;

// An iteration's changes read as words: objects by their names (a gone one says so), related objects by
// theirs, no ids, no unset values of a new object, data by its size, a token string as its text with the
// tokens' titles, a long text cut in the row and whole in the tool tip; added, changed, deleted in that
// order.
TEST_F(INSyncChangesModelTest, ChangesReadAsWords)
{
    auto *group = context().insertNewObject<MOClientGroup>(QString::fromLatin1(MOClientGroup::kEntityName));
    group->setName(QStringLiteral("Retail"));
    auto *client = context().insertNewObject<MOClient>(QString::fromLatin1(MOClient::kEntityName));
    client->setCompany(QStringLiteral("Acme"));
    const QString clientID = SPManagedObject::uniqueIDOfObject(client);
    const QString groupID = SPManagedObject::uniqueIDOfObject(group);
    const QString longComment = QStringLiteral("Delivers on Mondays.\n") + QString(80, QLatin1Char('x'));
    const QString unitID = SPManagedObject::uniqueIDOfObject(MOUnit::insertUnitWithDisplayString(QStringLiteral("kg"), context()));
    ASSERT_TRUE(save(m_workbench));

    SPChangeSet changes;
    changes.deleteObjectWithID(QStringLiteral("GoneUnit1@Unit"));
    changes.updateValues({ { QStringLiteral("clientGroup"), QStringLiteral("GoneGroup1@ClientGroup") } },
                         QStringLiteral("GoneClient1@Client"));
    changes.updateValues({ { QStringLiteral("format"), QStringLiteral("<t><quantity/> <unit/></t>") } }, unitID);
    changes.insertValues({ { QStringLiteral("uniqueID"), groupID }, { QStringLiteral("name"), QStringLiteral("Retail") } },
                         groupID);
    changes.insertValues({ { QStringLiteral("uniqueID"), clientID },
                           { QStringLiteral("company"), QStringLiteral("Acme") },
                           { QStringLiteral("comments"), longComment },
                           { QStringLiteral("image"), QByteArray(2048, '\0') },
                           { QStringLiteral("clientGroup"), groupID },
                           { QStringLiteral("defaultContact"), SPChangeSet::clearedValue() } },
                         clientID);

    INSyncChangesModel model(context());
    model.setChangeSet(changes);
    const auto cell = [&](int row, int column, int role = Qt::DisplayRole) {
        return model.index(row, column).data(role).toString();
    };
    struct Expected
    {
        const char *change;
        const char *object;
        QString values;
    };
    const QString cut = QStringLiteral("comments: Delivers on Mondays. ") + QString(28, QLatin1Char('x')) + QChar(0x2026);
    const Expected rows[] = {
        { "Added", "Client “Acme”",
          QStringLiteral("clientGroup: ClientGroup “Retail”, ") + cut + QStringLiteral(", company: Acme, image: ")
              + QLocale().toString(2048) + QStringLiteral(" bytes of data") },
        { "Added", "ClientGroup “Retail”", QStringLiteral("name: Retail") },
        { "Changed", "Client (deleted)", QStringLiteral("clientGroup: ClientGroup (deleted)") },
        { "Changed", "Unit “kg”", QStringLiteral("format: ‹Quantity› ‹Unit›") },
        { "Deleted", "Unit (deleted)", QString() },
    };
    ASSERT_EQ(model.rowCount(), int(std::size(rows)));
    for (int row = 0; row < model.rowCount(); ++row) {
        SCOPED_TRACE(row);
        EXPECT_EQ(cell(row, INSyncChangesModel::Change), rows[row].change);
        EXPECT_EQ(cell(row, INSyncChangesModel::Object), rows[row].object);
        EXPECT_EQ(cell(row, INSyncChangesModel::Values), rows[row].values);
    }
    EXPECT_TRUE(cell(0, INSyncChangesModel::Values, Qt::ToolTipRole).contains(longComment));

    model.setChangeSet({});
    EXPECT_EQ(model.rowCount(), 0);
}

} // namespace
