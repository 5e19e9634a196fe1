/*
 * Tests of the settings pane: the organisation page keeping its store owner alive across a release
 * of unused objects, looking pages up by identifier and reusing each page once made, the order
 * under relevance sorting, and the Preferences command bringing the pane forward. Every test works
 * on the fixture's workbench and pane through its helpers save, settle, showSetting and
 * screenshot.
 */
#include "Workbench/Settings/SettingsTestFixture.h"

#include "Model/Entities/MOStoreOwner.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Commands/StandardCommands.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "Workbench/Settings/INPreferenceOrganizationViewController.h"
#include "Workbench/Settings/INPreferencePaymentTypesViewController.h"
#include "Workbench/Settings/INPreferenceUnitsViewController.h"
#include "Workbench/Sidebar/INSidebarRootItem.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QLineEdit>

#include <memory>

namespace {

using namespace SettingsTest;

class INWorkbenchSettingsControllerTest : public SettingsFixture
{
};

// Reads each page entry as a map and collects its string under key; an entry without the key adds
// an empty string, so the result has one value per page in the same order.
QStringList valuesOf(const QVariantList &pages, const char *key)
{
    QStringList values;
    for (const QVariant &page : pages)
        values.append(page.toMap().value(QString::fromLatin1(key)).toString());
    return values;
}

// The organisation page keeps its owner from when it is made until its view loads: the context may let
// go of what nobody holds in between.
TEST_F(INWorkbenchSettingsControllerTest, OrganizationPage_KeepsItsOwnerUntilItsViewLoads)
{
    auto page = std::make_unique<INPreferenceOrganizationViewController>(m_workbench, QString());
    ASSERT_NE(page->storeOwner(), nullptr);
    page->storeOwner()->setCompany(QStringLiteral("Kept Ltd"));
    ASSERT_TRUE(save(m_workbench));
    // Runs after the save so that only the page itself can be holding the owner; if it let go, the
    // company field would not read "Kept Ltd".
    context().releaseUnusedObjects();
    // The view is first asked for here, after the release.
    auto *company = page->view()->findChild<QLineEdit *>(QStringLiteral("companyField"));
    ASSERT_NE(company, nullptr);
    EXPECT_EQ(company->text(), QStringLiteral("Kept Ltd"));
}

// The list names its pages by identifier; an identifier not in it gives nothing, and a page is made once.
TEST_F(INWorkbenchSettingsControllerTest, SettingsList_FindsPagesByIdentifierAndKeepsEachPage)
{
    const QVariantMap payments = m_pane->settingforIdentifier(QStringLiteral("PaymentTypes"));
    EXPECT_EQ(payments.value(QStringLiteral("nib")).toString(), QStringLiteral("PreferencesPaymentTypes"));
    EXPECT_EQ(payments.value(QStringLiteral("relevance")).toInt(), 2);
    // An unknown identifier yields an empty map and no controller, not a page made on demand.
    EXPECT_TRUE(m_pane->settingforIdentifier(QStringLiteral("NoSuchPage")).isEmpty());
    EXPECT_EQ(m_pane->controllerForSettingWithIdentifier(QStringLiteral("NoSuchPage")), nullptr);

    INWorkbenchDetailViewController *first = showSetting("PaymentTypes");
    ASSERT_NE(first, nullptr);
    // Only the page just shown is held as the pane's detail controller.
    EXPECT_EQ(m_pane->detailViewControllers(), QList<INWorkbenchDetailViewController *> { first });
    EXPECT_EQ(first->title(), QStringLiteral("Payments"));
    showSetting("Units");
    // Showing Units replaces Payments at index 0.
    EXPECT_NE(dynamic_cast<INPreferenceUnitsViewController *>(m_pane->detailViewControllers().value(0)), nullptr);
    // Showing PaymentTypes again returns the same pointer, so the page made first is reused, not
    // made anew.
    EXPECT_EQ(showSetting("PaymentTypes"), first);
}

// Sorted by relevance, the two pages of relevance 4 stay together, Taxes before Units as listed.
TEST_F(INWorkbenchSettingsControllerTest, SettingsList_SortedByRelevanceKeepsTaxesAndUnitsTogether)
{
    m_pane->setSelectedSortDescriptorKeyPath(QStringLiteral("relevance"));
    m_pane->setAscending(true);
    settle();
    const QStringList identifiers = valuesOf(m_pane->arrayController()->arrangedObjects(), "identifier");
    const qsizetype taxes = identifiers.indexOf(QStringLiteral("Taxes"));
    ASSERT_GE(taxes, 0);
    // Taxes and Units share relevance 4, so Units must come right after Taxes, in the order they
    // are listed.
    EXPECT_EQ(identifiers.value(taxes + 1), QStringLiteral("Units"));
    EXPECT_EQ(identifiers.first(), QStringLiteral("General"));
    EXPECT_EQ(identifiers.last(), QStringLiteral("Sync"));
}

// Edit ▸ Preferences shows the settings through the sidebar's Settings node.
TEST_F(INWorkbenchSettingsControllerTest, Preferences_ShowTheSettingsPane)
{
    WorkbenchWindowTest::StandInPane documents(INWorkbench::kEntryControllerKey);
    m_workbench->selectContentControllerWithKey(QString::fromLatin1(INWorkbench::kEntryControllerKey));
    settle();
    // The pane must not be current yet, or the switch the command makes could not be seen.
    ASSERT_NE(m_workbench->currentContentController(), m_pane);
    ASSERT_TRUE(m_workbench->validateCommand(StandardCommands::kPreferences, nullptr));
    m_workbench->performCommand(StandardCommands::kPreferences, nullptr);
    settle();
    EXPECT_EQ(m_workbench->currentContentController(), m_pane);
    screenshot("settings-list");
}

} // namespace
