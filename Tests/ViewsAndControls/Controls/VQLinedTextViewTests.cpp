#include "ViewsAndControls/Controls/VQLinedTextView.h"

#include <gtest/gtest.h>

namespace {

// How much bluer the row of a rule in the middle of the area is than the paper just above it.
int ruleBlueness(VQLinedTextView &view)
{
    const QList<qreal> rules = view.ruleOffsets();
    EXPECT_GE(rules.size(), 3);
    const int y = int(rules.at(rules.size() / 2));
    const QImage picture = view.viewport()->grab().toImage();
    const int x = picture.width() / 4;
    return qBlue(picture.pixel(x, y)) - qBlue(picture.pixel(x, y - 3));
}

} // namespace

TEST(VQLinedTextView, Rules_FollowEveryLineOfTextAndGoOnToTheBottom)
{
    VQLinedTextView view;
    view.resize(300, 200);
    view.setPlainText(QStringLiteral("first line\nsecond line"));
    view.show();
    const QList<qreal> rules = view.ruleOffsets();
    ASSERT_GE(rules.size(), 5);
    const qreal spacing = rules.at(1) - rules.at(0);
    EXPECT_GT(spacing, 5);
    for (int i = 1; i < rules.size(); ++i)
        EXPECT_NEAR(rules.at(i) - rules.at(i - 1), spacing, 1.0) << i;
    EXPECT_GT(rules.last() + spacing, view.viewport()->height());
    EXPECT_GT(ruleBlueness(view), 20);
}

TEST(VQLinedTextView, APicture_ReplacesTheRulesUnlessBothAreAsked)
{
    VQLinedTextView view;
    view.resize(300, 200);
    view.show();
    QImage picture(40, 20, QImage::Format_RGB32);
    picture.fill(Qt::gray);
    view.setImage(picture);
    // Twice as wide as high: as wide as the area, centred vertically.
    EXPECT_EQ(view.imageRect().width(), view.viewport()->width());
    EXPECT_NEAR(view.imageRect().center().y(), view.viewport()->rect().center().y(), 1);

    EXPECT_LT(std::abs(ruleBlueness(view)), 5);
    view.setDrawsLinesAndImage(true);
    EXPECT_GT(ruleBlueness(view), 15);
}
