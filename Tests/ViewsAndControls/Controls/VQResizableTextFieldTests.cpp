/*
 * Checks a text field that sizes itself to its content: the width is the larger of 25 and the
 * text's advance plus 10. An empty field measures its placeholder, or the binding's null
 * placeholder at eight pixels per character. Growing and shrinking keep fixed the left edge,
 * centre or right edge named by the alignment. Inside a layout the field pins its minimum and
 * maximum width instead of moving itself.
 */
#include "ViewsAndControls/Controls/VQResizableTextField.h"

#include "ViewsAndControls/Bindings/Binder.h"
#include "ViewsAndControls/Bindings/ObservableDictionary.h"

#include <QHBoxLayout>
#include <gtest/gtest.h>

TEST(VQResizableTextField, EmptyField_MeasuresItsPlaceholderElseEightPerCharacterOfTheNullPlaceholder)
{
    QWidget window;
    auto *field = new VQResizableTextField(&window);
    ObservableDictionary record;
    // Binding with a null placeholder of "None" gives the field its placeholder text, which the
    // first measure uses.
    new Binder(field, &record, QStringLiteral("tag"), BinderOptions::withNullPlaceholder(QStringLiteral("None")));
    field->adjustFrameSize();
    EXPECT_EQ(field->width(), std::max(25, field->fontMetrics().horizontalAdvance(field->placeholderText()) + 10));
    EXPECT_EQ(field->placeholderStringFromBinding(), QStringLiteral("None"));

    // With the placeholder text cleared, the field falls back to the binding's "None": 4
    // characters times 8 plus 10 gives 42, above the 25 floor.
    field->setPlaceholderText(QString());
    field->adjustFrameSize();
    EXPECT_EQ(field->width(), std::max(25, 4 * 8 + 10));

    // With no binding, text or placeholder there is nothing to measure, so only the 25 px minimum
    // remains.
    auto *bare = new VQResizableTextField(&window);
    bare->adjustFrameSize();
    EXPECT_EQ(bare->width(), 25);
}

TEST(VQResizableTextField, GrowingWithItsText_KeepsTheEdgeItsAlignmentNames)
{
    const struct {
        Qt::Alignment alignment;
        // The reference point is read from the frame: 0 for left, 1 for centre, 2 for right.
        int fixedPoint; // 0 left edge, 1 centre, 2 right edge
    } cases[] = {{Qt::AlignLeft, 0}, {Qt::AlignHCenter, 1}, {Qt::AlignRight, 2}};
    for (const auto &c : cases) {
        QWidget window;
        window.resize(600, 100);
        auto *field = new VQResizableTextField(&window);
        field->setAlignment(c.alignment);
        // Starts 100 wide at x 200, so the left edge is 200, the centre about 250 and the right
        // edge 299.
        field->setGeometry(200, 10, 100, 24);
        const auto pointOf = [&](const QRect &frame) {
            return c.fixedPoint == 0 ? frame.left() : c.fixedPoint == 1 ? frame.center().x() : frame.right();
        };
        const int before = pointOf(field->geometry());
        field->setText(QStringLiteral("A rather longer label than before"));
        EXPECT_GT(field->width(), 100);
        // One pixel of slack allows for rounding when the centre is kept.
        EXPECT_NEAR(pointOf(field->geometry()), before, 1) << int(c.alignment);
        field->setText(QStringLiteral("a"));
        // A single letter is narrower than the minimum, so the width drops to exactly 25.
        EXPECT_EQ(field->width(), 25);
        EXPECT_NEAR(pointOf(field->geometry()), before, 1) << int(c.alignment);
    }
}

// Inside a layout, minimum and maximum width are set equal to the measured width, e.g. the advance
// of "Label" plus 10, and the layout places the field.
TEST(VQResizableTextField, InALayout_AsksForItsWidthInstead)
{
    QWidget window;
    auto *layout = new QHBoxLayout(&window);
    auto *field = new VQResizableTextField;
    layout->addWidget(field);
    field->setText(QStringLiteral("Label"));
    EXPECT_EQ(field->minimumWidth(), field->maximumWidth());
    EXPECT_EQ(field->minimumWidth(), std::max(25, field->fontMetrics().horizontalAdvance(QStringLiteral("Label")) + 10));
}
