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
    QAction *entry(INSortPopUpButton &button, const QVariant &data)
    {
        for (QAction *action : button.menu()->actions()) {
            if (!action->isSeparator() && action->data() == data)
                return action;
        }
        return nullptr;
    }

    QTemporaryDir dir;
    UserDefaults defaults{std::make_unique<QSettings>(dir.filePath(QStringLiteral("s.ini")), QSettings::IniFormat)};
};

} // namespace

TEST_F(SortPopUpTest, FreshKey_ChoosesTheFirstKeyPathAscending)
{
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

    entry(button, QStringLiteral("nr"))->trigger();
    EXPECT_EQ(button.sortDescriptor(), SortDescriptor(QStringLiteral("nr"), false, SortDescriptor::Comparison::Natural));
}

TEST_F(SortPopUpTest, StoredSettingOfAnotherType_CountsAsNone)
{
    defaults.setValue(QStringLiteral("nr"), QStringLiteral("EntrySorting"));
    INSortPopUpButton button(nullptr, &defaults);
    button.setUserDefaultsKey(QStringLiteral("EntrySorting"));
    button.setAvailableSortDescriptorKeyPaths({QStringLiteral("date"), QStringLiteral("nr")});
    EXPECT_EQ(button.selectedSortDescriptorKeyPath(), QStringLiteral("date"));
    EXPECT_TRUE(button.ascending());
}
