/*
 * Checks for both orientations that the split position is where the second pane starts, one handle
 * width past the position that was set. An animated move leaves the old position in place until
 * three animation lengths have passed.
 */
#include "ViewsAndControls/Additions/SplitViewAdditions.h"

#include <QSplitter>
#include <QTest>
#include <gtest/gtest.h>

TEST(SplitViewAdditions, SplitPosition_IsTheStartOfTheSecondPaneAndMovesAtOnceOrSmoothly)
{
    for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
        QSplitter splitter(orientation);
        splitter.addWidget(new QWidget);
        splitter.addWidget(new QWidget);
        splitter.resize(400, 400);
        splitter.show();
        const int handle = splitter.handleWidth();

        SplitViewAdditions::setSplitPosition(&splitter, 150);
        EXPECT_EQ(SplitViewAdditions::splitPosition(&splitter), 150 + handle) << orientation;
        // A two-pane splitter has a single divider, so asking for divider 1 gives -1.
        EXPECT_EQ(SplitViewAdditions::positionOfDivider(&splitter, 1), -1);

        SplitViewAdditions::setSplitPosition(&splitter, 250, true);
        EXPECT_EQ(SplitViewAdditions::splitPosition(&splitter), 150 + handle); // not yet
        QTest::qWait(SplitViewAdditions::kAnimationMilliseconds * 3);
        EXPECT_EQ(SplitViewAdditions::splitPosition(&splitter), 250 + handle) << orientation;
    }
}
