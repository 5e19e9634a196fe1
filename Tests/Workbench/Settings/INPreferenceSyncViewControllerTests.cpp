#include "Workbench/Settings/SettingsTestFixture.h"

#include "Model/Entities/MOUnit.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Storage/Document/INPersistentDocument.h"
#include "Storage/Document/SPSyncManager.h"
#include "Sync/Exchange/SPFileBasedSyncAdapter.h"
#include "Workbench/Settings/INPreferenceSyncViewController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QLabel>
#include <QTableView>
#include <QTest>

namespace {

using namespace SettingsTest;

class INPreferenceSyncViewControllerTest : public SettingsFixture
{
};

// The page opens on this device; a saved change becomes an iteration of it, listed with its changes.
TEST_F(INPreferenceSyncViewControllerTest, SyncPage_ShowsThisDeviceAndItsIterations)
{
    auto *page = showPage<INPreferenceSyncViewController>("Sync");
    ASSERT_NE(page, nullptr);
    SPFileBasedSyncAdapter *adapter = page->syncDataSource();
    if (!adapter)
        GTEST_SKIP() << "the test's databases open without the sync engine";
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
    screenshot("settings-sync");
}

} // namespace
