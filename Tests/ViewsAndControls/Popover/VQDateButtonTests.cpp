/*
 * Drives a VQDateButton through its popover calendar against ObservableRecord objects, which count
 * the writes made to each key. The fixture's pick() clicks the button to open the popover and
 * selects a day in its calendar. closePicker() closes the popover, and that close is the moment
 * the tests expect the bound key to be written. The tests pin down that the title follows the
 * calendar at once, that writing waits for the close and skips objects that already hold the date,
 * and that the title tracks outside changes to the bound objects.
 */
#include "ViewsAndControls/Popover/VQDateButton.h"

#include "ViewsAndControls/Support/ObservableRecord.h"
#include "ViewsAndControls/Popover/VQPopover.h"

#include <QCalendarWidget>
#include <gtest/gtest.h>

namespace {

// Documents are dated at local midnight.
const QDateTime kMarch10 = QDateTime(QDate(2024, 3, 10), QTime(0, 0)).toUTC();
const QDateTime kMarch12 = QDateTime(QDate(2024, 3, 12), QTime(0, 0)).toUTC();
// Same day as kMarch10 but at 09:30, so a test can show that the title depends only on the day and
// that a picked day keeps this time of day.
const QDateTime kMarch10Morning = QDateTime(QDate(2024, 3, 10), QTime(9, 30)).toUTC();

struct DateButtonFixture : ::testing::Test {
    QWidget window;
    // The button is owned by window through Qt parenting, and the window is shown in the
    // constructor before any test clicks the button.
    VQDateButton *button = new VQDateButton(&window);

    DateButtonFixture() { window.show(); }

    void pick(const QDate &day)
    {
        // The click opens the popover. The ASSERT returns only from this helper, before a missing
        // calendar would be dereferenced.
        button->click();
        ASSERT_NE(button->calendar(), nullptr);
        button->calendar()->setSelectedDate(day);
    }
    void closePicker()
    {
        ASSERT_NE(button->popover(), nullptr);
        button->popover()->performClose();
    }
};

} // namespace

TEST_F(DateButtonFixture, PickedDay_IsWrittenOnceWhenThePopoverCloses)
{
    ObservableRecord entry({{QStringLiteral("dueDate"), kMarch10Morning}});
    button->bindDate({&entry}, QStringLiteral("dueDate"));
    EXPECT_EQ(button->text(), VQDateButton::titleForDate(kMarch10));

    pick(QDate(2024, 3, 12));
    EXPECT_TRUE(button->isChecked());
    EXPECT_EQ(button->text(), VQDateButton::titleForDate(kMarch12)); // the title follows the calendar
    EXPECT_EQ(entry.writes(QStringLiteral("dueDate")), 0); // not before closing
    closePicker();

    EXPECT_FALSE(button->isChecked());
    EXPECT_EQ(entry.writes(QStringLiteral("dueDate")), 1);
    // Only the day changes: 9:30 on March 10 becomes 9:30 on March 12.
    EXPECT_EQ(entry.valueForKey(QStringLiteral("dueDate")).toDateTime(), QDateTime(QDate(2024, 3, 12), QTime(9, 30)).toUTC())
        << "the time of day is kept";
}

TEST_F(DateButtonFixture, ClosedWithoutAChange_WritesNothing)
{
    ObservableRecord entry({{QStringLiteral("dueDate"), kMarch10}});
    button->bindDate({&entry}, QStringLiteral("dueDate"));
    pick(QDate(2024, 3, 10)); // the day it already has
    closePicker();
    button->click();
    closePicker();
    // Neither picking the day already stored nor a bare open and close counts as a change.
    EXPECT_EQ(entry.writes(QStringLiteral("dueDate")), 0);
}

TEST_F(DateButtonFixture, SeveralSelectedObjects_EachGetsThePickedDateOnlyWhenItDiffers)
{
    ObservableRecord first({{QStringLiteral("dueDate"), kMarch10}});
    ObservableRecord second({{QStringLiteral("dueDate"), kMarch12}});
    ObservableRecord third({{QStringLiteral("dueDate"), kMarch12}});
    button->bindDate({&first, &second, &third}, QStringLiteral("dueDate"));
    EXPECT_EQ(button->text(), QStringLiteral("-")); // their dates differ

    // Opening and closing without picking leaves every date alone.
    button->click();
    closePicker();
    EXPECT_EQ(first.valueForKey(QStringLiteral("dueDate")).toDateTime(), kMarch10);
    EXPECT_EQ(second.writes(QStringLiteral("dueDate")), 0);

    pick(QDate(2024, 3, 12));
    closePicker();
    // Only first differed from March 12, so only first gets a write; second and third already held
    // that date.
    EXPECT_EQ(first.writes(QStringLiteral("dueDate")), 1);
    EXPECT_EQ(second.writes(QStringLiteral("dueDate")), 0);
    EXPECT_EQ(third.writes(QStringLiteral("dueDate")), 0);
    EXPECT_EQ(first.valueForKey(QStringLiteral("dueDate")).toDateTime().toLocalTime().date(), QDate(2024, 3, 12));
}

TEST_F(DateButtonFixture, Remove_ShowsADashAtOnceAndWritesNoDateOnClose)
{
    ObservableRecord entry({{QStringLiteral("dueDate"), kMarch10}});
    button->bindDate({&entry}, QStringLiteral("dueDate"));
    button->click();
    // Clearing while the popover is open shows the dash at once, and on close the record receives
    // an invalid QVariant.
    button->clearDate();
    EXPECT_EQ(button->text(), QStringLiteral("-"));
    closePicker();
    EXPECT_FALSE(entry.valueForKey(QStringLiteral("dueDate")).isValid());
    EXPECT_FALSE(button->date().isValid());
}

TEST_F(DateButtonFixture, SecondClickWhileOpen_KeepsTheOnePopover)
{
    button->click();
    VQPopover *open = button->popover();
    ASSERT_NE(open, nullptr);
    button->showDatePicker();
    button->click();
    // showDatePicker() and a further click while the popover is shown reuse the open popover, and
    // the button stays checked rather than toggling off.
    EXPECT_EQ(button->popover(), open);
    EXPECT_TRUE(button->isChecked());
}

TEST_F(DateButtonFixture, BoundObjectChanging_UpdatesTheTitle)
{
    ObservableRecord entry({{QStringLiteral("dueDate"), kMarch10}});
    button->bindDate({&entry}, QStringLiteral("dueDate"));
    entry.setValueForKey(kMarch12, QStringLiteral("dueDate"));
    // No popover is involved here: the button observes the record and retitles when the record
    // changes.
    EXPECT_EQ(button->text(), VQDateButton::titleForDate(kMarch12));
    EXPECT_EQ(button->date(), kMarch12);
}
