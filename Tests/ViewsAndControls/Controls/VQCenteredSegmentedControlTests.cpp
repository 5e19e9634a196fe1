/*
 * Tests that VQCenteredSegmentedControl stays horizontally centred in its parent as labels and
 * fixed widths change. It also tests that choosing a segment emits segmentSelected with that
 * segment's index and updates selectedSegment.
 */
#include "ViewsAndControls/Controls/VQCenteredSegmentedControl.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <gtest/gtest.h>

TEST(VQCenteredSegmentedControl, ChangingALabelOrWidth_KeepsTheControlCentredInItsParent)
{
    QWidget parent;
    parent.resize(500, 60);
    auto *control = new VQCenteredSegmentedControl(&parent);
    control->setSegmentCount(3);
    // A tolerance of one pixel is allowed, since integer centres of an odd and an even width can
    // differ by one.
    const auto centred = [&] { return std::abs(control->geometry().center().x() - parent.rect().center().x()) <= 1; };

    control->setLabel(QStringLiteral("General"), 0);
    control->setLabel(QStringLiteral("Prices"), 1);
    control->setLabel(QStringLiteral("Stock"), 2);
    EXPECT_TRUE(centred());
    const int before = control->width();
    // Giving segment 1 a fixed width of 150 makes the control wider, and the control must still be
    // centred afterwards.
    control->setWidth(150, 1);
    EXPECT_GT(control->width(), before);
    EXPECT_TRUE(centred());
    control->setLabel(QStringLiteral("Prices and discounts"), 1); // a fixed width stays
    // The longer label does not change the fixed width, which stays at 150.
    EXPECT_EQ(control->findChildren<QAbstractButton *>().at(1)->width(), 150);
    EXPECT_TRUE(centred());
}

TEST(VQCenteredSegmentedControl, ChoosingASegment_ReportsItAndKeepsOneChosen)
{
    VQCenteredSegmentedControl control;
    control.setSegmentCount(2);
    QSignalSpy selected(&control, &VQCenteredSegmentedControl::segmentSelected);
    // Clicking the second button selects segment 1 and emits its index once.
    control.findChildren<QAbstractButton *>().at(1)->click();
    EXPECT_EQ(control.selectedSegment(), 1);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.first().first().toInt(), 1);
    control.setSelectedSegment(0);
    EXPECT_EQ(control.selectedSegment(), 0);
    control.setSegmentCount(1);
    EXPECT_EQ(control.segmentCount(), 1);
}
