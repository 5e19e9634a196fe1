/*
 * Tests three sorting pieces against one settings store: the sort controller that picks and keeps
 * a key from a key group, the proxy that reads a sort order from the spelling of a key, and the
 * controller behind a sort pull-down button. Each fixture test gets a UserDefaults written to an
 * INI file inside its own temporary directory, so choices stored by one test cannot reach another.
 * The entry helper finds a pull-down item by the value it carries.
 */
#include "Platform/Foundation/UserDefaults.h"
#include "Workbench/Sort/INSortController.h"
#include "Workbench/Sort/INSortDescriptorsController.h"
#include "Workbench/Sort/INSortDescriptorsProxy.h"
#include "Additions/UserDefaultsAdditions.h"

#include <QAction>
#include <QMenu>
#include <QSettings>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

class INSortTest : public ::testing::Test
{
protected:
    // Declared before m_defaults on purpose: members are built in declaration order, and
    // m_defaults needs the directory's path in its initializer.
    QTemporaryDir m_dir;
    // The file is deleted together with the temporary directory when the fixture ends.
    UserDefaults m_defaults{ std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat) };
};

// Returns the first non-separator item of the button's menu whose data equals represented, or
// nullptr when none does; key paths are found by their string and the ascending and descending
// items by true and false.
QAction *entry(QToolButton &button, const QVariant &represented)
{
    for (QAction *action : button.menu()->actions()) {
        if (!action->isSeparator() && action->data() == represented)
            return action;
    }
    return nullptr;
}

} // namespace

// With nothing stored, the selection is made when the defaults key is set, and each choice is
// written at once under that key plus "SortKey" or "Ascending".
TEST_F(INSortTest, ASortControllerWithNothingStored_SelectsTheFirstKeyAscending_AndKeepsEachChoice)
{
    INSortController sort(&m_defaults);
    sort.setKeyGroup(QStringLiteral("Entries"));
    // The "Entries" group holds three sort infos, and the first one carries a non-empty title.
    ASSERT_EQ(sort.sortInfos().size(), 3);
    EXPECT_FALSE(sort.sortInfos().first().value(INSortController::kTitleKey).toString().isEmpty());
    sort.setDefaultsKey(QStringLiteral("Documents"));
    EXPECT_EQ(sort.selectedKey(), QStringLiteral("nr"));
    EXPECT_TRUE(sort.ascending());
    // The chosen key is written to storage at once, with no explicit save step.
    EXPECT_EQ(m_defaults.value(QStringLiteral("DocumentsSortKey")).toString(), QStringLiteral("nr"));
    sort.setAscending(false);
    EXPECT_EQ(m_defaults.value(QStringLiteral("DocumentsAscending")).toBool(), false);
    // The storage key is the defaults key with "SortKey" appended: "Documents" becomes
    // "DocumentsSortKey".
    EXPECT_EQ(INSortController::defaultsKeyForSortKey(QStringLiteral("Documents")), QStringLiteral("DocumentsSortKey"));

    // The next list with the prefix starts where this one ended.
    INSortController again(&m_defaults);
    again.setKeyGroup(QStringLiteral("Entries"));
    // No defaults key is set on this controller, so choosing entryDate stores nothing, and the
    // reopened list still finds "nr".
    again.setSelectedKey(QStringLiteral("entryDate"));
    INSortController reopened(&m_defaults);
    reopened.setKeyGroup(QStringLiteral("Entries"));
    reopened.setDefaultsKey(QStringLiteral("Documents"));
    // The reopened controller reads back both the stored key and the descending order set earlier.
    EXPECT_EQ(reopened.selectedKey(), QStringLiteral("nr"));
    EXPECT_FALSE(reopened.ascending());
}

TEST_F(INSortTest, TheSelectorOfASortInfo_IsTheComparisonOfItsDescriptors)
{
    INSortController sort(&m_defaults);
    // Each sort key is a map with a "path" and an optional "selector".
    sort.addSortKeys({ { { "path", "nr" }, { "selector", "localizedStandardCompare:" } },
                       { { "path", "date" } },
                       { { "path", "name" }, { "selector", "caseInsensitiveCompare:" } } });
    // The selector sets the comparison: "localizedStandardCompare:" gives Natural and
    // "caseInsensitiveCompare:" gives CaseInsensitive, while a key with no selector, or a key that
    // was never added, falls back to Compare.
    const struct {
        const char *key;
        SortDescriptor::Comparison comparison;
    } cases[] = { { "nr", SortDescriptor::Comparison::Natural },
                  { "date", SortDescriptor::Comparison::Compare },
                  { "name", SortDescriptor::Comparison::CaseInsensitive },
                  { "unknown", SortDescriptor::Comparison::Compare } };
    for (const auto &entry : cases) {
        sort.setSelectedKey(QString::fromLatin1(entry.key));
        ASSERT_EQ(sort.sortDescriptors().size(), 1);
        EXPECT_EQ(sort.sortDescriptors().first().comparison(), entry.comparison) << entry.key;
    }
    // An empty selected key gives no descriptors at all.
    sort.setSelectedKey({});
    EXPECT_TRUE(sort.sortDescriptors().isEmpty());
    // A sort key with no "path" throws, and so does a key group the controller does not know.
    EXPECT_ANY_THROW(sort.addSortKey({ { "selector", "compare:" } }));
    EXPECT_ANY_THROW(sort.setKeyGroup(QStringLiteral("NoSuchGroup")));
}

TEST(INSortDescriptorsProxy, AKey_NamesItsOrder_UntilAValueIsSet)
{
    INSortDescriptorsProxy proxy;
    // A leading "_" makes the order descending, the first "@" makes it case-insensitive, and any
    // later "@" becomes "." in the path. Only the text up to the first "+" is dropped, so
    // "a+b+_date" keeps "b+_date" as its path and stays ascending.
    const struct {
        const char *key;
        const char *keyPath;
        bool ascending;
        SortDescriptor::Comparison comparison;
    } cases[] = {
        { "@name", "name", true, SortDescriptor::Comparison::CaseInsensitive },
        { "_name", "name", false, SortDescriptor::Comparison::Compare },
        { "_@client@name", "client.name", false, SortDescriptor::Comparison::CaseInsensitive },
        { "anything+date", "date", true, SortDescriptor::Comparison::Compare },
        { "a+b+_date", "b+_date", true, SortDescriptor::Comparison::Compare },
    };
    for (const auto &entry : cases) {
        const QList<SortDescriptor> descriptors = proxy.sortDescriptorsForKey(QString::fromLatin1(entry.key));
        ASSERT_EQ(descriptors.size(), 1);
        EXPECT_EQ(descriptors.first().keyPath(), QString::fromLatin1(entry.keyPath)) << entry.key;
        EXPECT_EQ(descriptors.first().ascending(), entry.ascending) << entry.key;
        EXPECT_EQ(descriptors.first().comparison(), entry.comparison) << entry.key;
    }
    // Once any value is set, it is returned for every key, even keys that would otherwise name an
    // order.
    proxy.setValueForKey(QStringLiteral("fixed"), QStringLiteral("any"));
    EXPECT_EQ(proxy.valueForKey(QStringLiteral("_name")), QVariant(QStringLiteral("fixed")));
    EXPECT_EQ(proxy.valueForKey(QStringLiteral("x+date")), QVariant(QStringLiteral("fixed")));
}

TEST_F(INSortTest, ChoosingDescendingInThePullDown_KeepsTheKeyAndComparison_AndIsKept)
{
    // The stored order for "List" must be written before the controller loads it.
    UserDefaultsAdditions::setSortDescriptor(m_defaults, SortDescriptor(QStringLiteral("nr"), true), QStringLiteral("List"));
    INSortDescriptorsController controller(&m_defaults);
    QToolButton button;
    // The button, the defaults key and the key paths are all given before the load, and the menu
    // is built only after it.
    controller.setPopUpButton(&button);
    controller.setUserDefaultsKey(QStringLiteral("List"));
    controller.setAvailableSortDescriptorKeyPaths({ QStringLiteral("nr"), QStringLiteral("entryDate") });
    controller.loadFromUserDefaults();
    ASSERT_TRUE(controller.sortDescriptor());
    EXPECT_EQ(controller.sortDescriptor()->comparison(), SortDescriptor::Comparison::Natural);
    controller.reloadSortPopUpButtonMenu();
    ASSERT_TRUE(entry(button, QStringLiteral("nr")));
    EXPECT_TRUE(entry(button, QStringLiteral("nr"))->isChecked());
    // The menu also holds an item for ascending and one for descending, and each carries true or
    // false as its data.
    EXPECT_TRUE(entry(button, true)->isChecked());

    // Choosing descending keeps the key and its Natural comparison, and writes the new order to
    // storage.
    entry(button, false)->trigger();
    ASSERT_TRUE(controller.sortDescriptor());
    EXPECT_EQ(controller.selectedKeyPath(), QStringLiteral("nr"));
    EXPECT_FALSE(controller.sortDescriptor()->ascending());
    EXPECT_EQ(controller.sortDescriptor()->comparison(), SortDescriptor::Comparison::Natural);
    EXPECT_FALSE(entry(button, true)->isChecked());
    EXPECT_TRUE(entry(button, false)->isChecked());
    const std::optional<SortDescriptor> kept
        = INSortDescriptorsController::sortDescriptorFromUserDefaultsForKey(m_defaults, QStringLiteral("List"));
    ASSERT_TRUE(kept);
    EXPECT_FALSE(kept->ascending());

    // Picking another key keeps the descending order and unchecks the old key.
    entry(button, QStringLiteral("entryDate"))->trigger();
    EXPECT_EQ(controller.selectedKeyPath(), QStringLiteral("entryDate"));
    EXPECT_FALSE(controller.sortDescriptor()->ascending());
    EXPECT_FALSE(entry(button, QStringLiteral("nr"))->isChecked());

    // Nothing kept: no descriptor.
    EXPECT_FALSE(INSortDescriptorsController::sortDescriptorFromUserDefaultsForKey(m_defaults, QStringLiteral("Other")));
}
