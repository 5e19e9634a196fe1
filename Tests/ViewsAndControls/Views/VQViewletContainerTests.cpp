/*
 * Tests VQViewletContainer, which stacks VQViewlet sections top to bottom with no spacing, each
 * wrapping a content widget and, when given a label, a header with a disclosure button. The
 * container lays its viewlets out again and sets its height to the sum of the visible ones when
 * content hides or a viewlet collapses, and can make viewlets take its own width.
 */
#include "ViewsAndControls/Views/VQViewletContainer.h"

#include "ViewsAndControls/Views/VQViewlet.h"

#include <QToolButton>
#include <gtest/gtest.h>

namespace {

QWidget *contentOfHeight(int height)
{
    auto *content = new QWidget;
    // Only the height matters to the stacking checks; the width of 200 is replaced when the
    // container adjusts widths.
    content->resize(200, height);
    return content;
}

QList<int> positions(const VQViewletContainer &container)
{
    QList<int> ys;
    // Collects each viewlet's top edge in the container's order.
    for (const VQViewlet *viewlet : container.viewlets())
        ys.append(viewlet->y());
    return ys;
}

} // namespace

TEST(VQViewletContainer, ThreeViewlets_StackWithoutSpacingAndHidingOneClosesTheGap)
{
    VQViewletContainer container;
    container.addView(contentOfHeight(100));
    QWidget *middle = contentOfHeight(50);
    container.addView(middle);
    container.addView(contentOfHeight(80));
    // Heights 100, 50 and 80 stack at 0, 100 and 150, so the container is 100 + 50 + 80 = 230
    // tall.
    EXPECT_EQ(positions(container), (QList<int>{0, 100, 150}));
    EXPECT_EQ(container.height(), 230);

    // Hiding the content hides its viewlet, so the third moves up to 100 and the height drops by
    // 50 to 180.
    middle->hide(); // the section hides with its content
    EXPECT_TRUE(container.viewlets().at(1)->isHidden());
    EXPECT_EQ(container.viewlets().at(2)->y(), 100);
    EXPECT_EQ(container.height(), 180);

    middle->show();
    EXPECT_EQ(positions(container), (QList<int>{0, 100, 150}));
    EXPECT_EQ(container.height(), 230);
}

TEST(VQViewletContainer, CollapsingALabelledViewlet_LeavesItsHeaderAndMovesTheNextUp)
{
    VQViewletContainer container;
    VQViewlet *labelled = container.addView(contentOfHeight(100), QStringLiteral("Number"));
    container.addView(contentOfHeight(40));
    // A label adds a header of kHeaderHeight above the content; the next viewlet at 120 shows that
    // header is 20.
    EXPECT_EQ(labelled->height(), 100 + VQViewlet::kHeaderHeight);
    EXPECT_EQ(labelled->label(), QStringLiteral("Number"));
    EXPECT_EQ(container.viewlets().at(1)->y(), 120);

    // Collapsing leaves only the header, so the next viewlet moves up to 20 and the container
    // becomes 20 + 40 = 60.
    labelled->disclosureButton()->click();
    EXPECT_FALSE(labelled->isExpanded());
    EXPECT_EQ(labelled->height(), VQViewlet::kHeaderHeight);
    EXPECT_EQ(container.viewlets().at(1)->y(), 20);
    EXPECT_EQ(container.height(), 60);

    // Expanding restores 100 + 20 = 120 and moves the next viewlet back down.
    labelled->disclosureButton()->click();
    EXPECT_EQ(labelled->height(), 120);
    EXPECT_EQ(container.viewlets().at(1)->y(), 120);
}

TEST(VQViewletContainer, AdjustingWidths_ViewletsTakeAndFollowTheContainersWidth)
{
    VQViewletContainer container;
    container.resize(300, 10);
    container.show();
    // With adjusting on, an added viewlet takes the container's 300, and after a resize both the
    // viewlet and its content follow to 420.
    container.setAdjustsViewletWidths(true);
    VQViewlet *viewlet = container.addView(contentOfHeight(30), QStringLiteral("Format"));
    EXPECT_EQ(viewlet->width(), 300);
    container.resize(420, container.height());
    EXPECT_EQ(viewlet->width(), 420);
    EXPECT_EQ(viewlet->content()->width(), 420);
}

TEST(VQViewletContainer, ViewletWithoutLabel_HasNoHeader)
{
    VQViewletContainer container;
    VQViewlet *viewlet = container.addView(contentOfHeight(30));
    // Without a label there is no header, so the content starts at 0 and the viewlet is exactly
    // the content's 30.
    EXPECT_EQ(viewlet->disclosureButton(), nullptr);
    EXPECT_EQ(viewlet->labelTextField(), nullptr);
    EXPECT_EQ(viewlet->content()->y(), 0);
    EXPECT_EQ(viewlet->height(), 30);
}
