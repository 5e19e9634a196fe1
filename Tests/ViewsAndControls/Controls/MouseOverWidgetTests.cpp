/*
 * Tests that MouseOverWidget shows children tagged kRevealTag only while the mouse is inside, and
 * leaves untagged children visible.
 */
#include "ViewsAndControls/Controls/MouseOverWidget.h"

#include <QPushButton>
#include <gtest/gtest.h>

TEST(MouseOverWidget, TaggedControls_ShowOnlyWhileTheMouseIsInside)
{
    MouseOverWidget cell;
    auto *revealed = new QPushButton(&cell);
    revealed->setProperty("tag", MouseOverWidget::kRevealTag);
    auto *always = new QPushButton(&cell);
    // The cell is shown first because isVisible stays false for children of a hidden widget.
    cell.show();

    cell.setMouseInside(false);
    EXPECT_FALSE(revealed->isVisible());
    cell.setMouseInside(true);
    EXPECT_TRUE(revealed->isVisible());
    EXPECT_TRUE(always->isVisible());
    cell.setMouseInside(false);
    EXPECT_FALSE(revealed->isVisible());
    EXPECT_TRUE(always->isVisible());
}
