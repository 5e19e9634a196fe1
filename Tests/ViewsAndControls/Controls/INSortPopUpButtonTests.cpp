/*
 * Tests INSortPopUpButton, which offers sort key paths together with ascending and descending
 * entries. It keeps the choice in UserDefaults under a key, stored as a map of "keyPath" and
 * "ascending". Each test gets its own store, an INI file in a temporary directory, so stored
 * choices never carry over between tests. The cases cover the default choice, writing and reading
 * a stored choice, stored values that are ignored, and the different orders in which the key, the
 * key paths and the store can be given.
 */
#include "ViewsAndControls/Controls/INSortPopUpButton.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QMenu>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class SortPopUpTest : public ::testing::Test
{
protected:
    // Key path entries carry the key path string as their data, and the order entries carry a
    // bool: true for ascending, false for descending. Separators are skipped, and nullptr is
    // returned when nothing matches.
    QAction *entry(INSortPopUpButton &button, const QVariant &data)
    {
        for (QAction *action : button.menu()->actions()) {
            if (!action->isSeparator() && action->data() == data)
                return action;
        }
        return nullptr;
    }

    QTemporaryDir dir;
    // Declared after dir, so the settings file's folder exists when the store is made and is
    // removed only after the store is destroyed.
    UserDefaults defaults{std::make_unique<QSettings>(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat)};
};

} // namespace

TEST_F(SortPopUpTest, FreshKey_ChoosesTheFirstKeyPathAscending)
{
    // With nothing stored under the key, the button picks the first offered key path, "nr", in
    // ascending order.
    INSortPopUpButton button(nullptr, &defaults);
    button.setUserDefaultsKey(QStringLiteral("EntrySorting"));
    button.setAvailableSortDescriptorKeyPaths({QStringLiteral("nr"), QStringLiteral("date")});

    EXPECT_EQ(button.selectedSortDescriptorKeyPath(), QStringLiteral("nr"));
    EXPECT_TRUE(button.ascending());
    EXPECT_TRUE(entry(button, QStringLiteral("nr"))->isChecked());
    EXPECT_FALSE(entry(button, QStringLiteral("date"))->isChecked());
    EXPECT_TRUE(entry(button, true)->isChecked());
    EXPECT_EQ(button.text(), INSortPopUpButton::titleForKeyPath(QStringLiteral("nr")));
}

TEST_F(SortPopUpTest, ChoosingDescending_StoresTheRecordAndAnnouncesOnce)
{
    INSortPopUpButton button(nullptr, &defaults);
    button.setUserDefaultsKey(QStringLiteral("EntrySorting"));
    button.setAvailableSortDescriptorKeyPaths({QStringLiteral("nr"), QStringLiteral("date")});
    QSignalSpy chosen(&button, &INSortPopUpButton::sortDescriptorChosen);

    // Triggering the descending entry writes the current key path "nr" with ascending set to
    // false, and emits sortDescriptorChosen once.
    entry(button, false)->trigger();

    EXPECT_EQ(chosen.count(), 1);
    const QVariantMap stored = defaults.dictionaryValue(QStringLiteral("EntrySorting"));
    EXPECT_EQ(stored.value(QStringLiteral("keyPath")).toString(), QStringLiteral("nr"));
    EXPECT_FALSE(stored.value(QStringLiteral("ascending")).toBool());
    EXPECT_TRUE(entry(button, false)->isChecked());
    EXPECT_FALSE(entry(button, true)->isChecked());
}

TEST_F(SortPopUpTest, StoredChoice_IsShownAndSortsNumbersNaturally)
{
    defaults.setValue(QVariantMap{{"keyPath", "date"}, {"ascending", false}}, QStringLiteral("EntrySorting"));
    INSortPopUpButton button(nullptr, &defaults);
    button.setUserDefaultsKey(QStringLiteral("EntrySorting"));
    button.setAvailableSortDescriptorKeyPaths({QStringLiteral("nr"), QStringLiteral("date")});
    EXPECT_EQ(button.sortDescriptor(), SortDescriptor(QStringLiteral("date"), false));

    // Switching to "nr" keeps the descending order, and the descriptor for "nr" compares
    // naturally, so numbers inside text sort by their value.
    entry(button, QStringLiteral("nr"))->trigger();
    EXPECT_EQ(button.sortDescriptor(), SortDescriptor(QStringLiteral("nr"), false, SortDescriptor::Comparison::Natural));
}

TEST_F(SortPopUpTest, StoredSettingOfAnotherType_CountsAsNone)
{
    // A plain string stored where a map is expected counts as nothing stored, so the button takes
    // the first offered key path, "date", in ascending order.
    defaults.setValue(QStringLiteral("nr"), QStringLiteral("EntrySorting"));
    INSortPopUpButton button(nullptr, &defaults);
    button.setUserDefaultsKey(QStringLiteral("EntrySorting"));
    button.setAvailableSortDescriptorKeyPaths({QStringLiteral("date"), QStringLiteral("nr")});
    EXPECT_EQ(button.selectedSortDescriptorKeyPath(), QStringLiteral("date"));
    EXPECT_TRUE(button.ascending());
}

// Whatever order the key paths and the key arrive in, the button shows the order the list has: the stored
// one while it is offered, else the first key path (never an empty title).
TEST_F(SortPopUpTest, KeyAfterKeyPaths_ShowsTheStoredOrderOrTheFirstOffered)
{
    const QStringList offered{QStringLiteral("nr"), QStringLiteral("date")};
    struct Case {
        const char *name;
        QVariant stored;
        QString keyPath;
        bool ascending;
    };
    // In the last case, "client.name" is stored but not offered, so the first offered key path in
    // ascending order wins.
    const Case cases[] = {
        {"nothing stored", QVariant(), QStringLiteral("nr"), true},
        {"stored and offered", QVariantMap{{"keyPath", "date"}, {"ascending", false}}, QStringLiteral("date"), false},
        {"stored, not offered", QVariantMap{{"keyPath", "client.name"}, {"ascending", false}}, QStringLiteral("nr"), true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share the fixture's single store, so each round starts by clearing the key.
        defaults.removeValue(QStringLiteral("EntrySorting"));
        if (c.stored.isValid())
            defaults.setValue(c.stored, QStringLiteral("EntrySorting"));
        INSortPopUpButton button(nullptr, &defaults);
        // Here the key paths come before the key, the reverse of the order used in the other
        // tests.
        button.setAvailableSortDescriptorKeyPaths(offered);
        button.setUserDefaultsKey(QStringLiteral("EntrySorting"));
        EXPECT_EQ(button.selectedSortDescriptorKeyPath(), c.keyPath);
        EXPECT_EQ(button.ascending(), c.ascending);
        EXPECT_EQ(button.text(), INSortPopUpButton::titleForKeyPath(c.keyPath));
        EXPECT_TRUE(entry(button, c.keyPath)->isChecked());
    }
}

// The store given after construction is the one read and written.
TEST_F(SortPopUpTest, UserDefaultsSetLater_AreTheStoreReadAndWritten)
{
    defaults.setValue(QVariantMap{{"keyPath", "date"}, {"ascending", true}}, QStringLiteral("EntrySorting"));
    // This button is built without a store; the store is set on the line below.
    INSortPopUpButton button;
    button.setUserDefaults(&defaults);
    button.setAvailableSortDescriptorKeyPaths({QStringLiteral("nr"), QStringLiteral("date")});
    button.setUserDefaultsKey(QStringLiteral("EntrySorting"));
    EXPECT_EQ(button.selectedSortDescriptorKeyPath(), QStringLiteral("date"));

    // The write goes to the store that was set later.
    entry(button, false)->trigger();
    EXPECT_FALSE(defaults.dictionaryValue(QStringLiteral("EntrySorting")).value(QStringLiteral("ascending")).toBool());
}

// A list of another kind (the preview going from one object to another) gives its key first, while the
// key paths of the last are still offered: once its own are offered, its stored choice is shown.
TEST_F(SortPopUpTest, NewKeyBeforeItsKeyPaths_ShowsItsStoredChoiceOnceOffered)
{
    defaults.setValue(QVariantMap{{"keyPath", "date"}, {"ascending", false}}, QStringLiteral("StatementSorting"));
    INSortPopUpButton button(nullptr, &defaults);
    button.setUserDefaultsKey(QStringLiteral("EntrySorting"));
    button.setAvailableSortDescriptorKeyPaths({QStringLiteral("nr")});

    // At this point only "nr" is still offered, and StatementSorting's stored "date" is shown only
    // once the next line offers it.
    button.setUserDefaultsKey(QStringLiteral("StatementSorting"));
    button.setAvailableSortDescriptorKeyPaths({QStringLiteral("type"), QStringLiteral("date")});
    EXPECT_EQ(button.sortDescriptor(), SortDescriptor(QStringLiteral("date"), false));
    EXPECT_EQ(button.text(), INSortPopUpButton::titleForKeyPath(QStringLiteral("date")));
}
