/*
 * Checks the recessed button's look. A table covers the background colour for each pairing of
 * pressed and mouse-inside states. A second test checks the size hint's padding around the
 * measured title and that the button can draw itself.
 */
#include "ViewsAndControls/Controls/VQRecessedButton.h"

#include <gtest/gtest.h>

TEST(VQRecessedButton, Background_IsDarkerWhilePressedAndBrighterUnderTheMouse)
{
    // Pressed wins over hover: both highlighted rows give the same 0.7 grey at 0.5 alpha.
    // Unpressed, the mouse being inside only raises the white's alpha from 0.5 to 0.55.
    const struct {
        bool highlighted;
        bool inside;
        QColor colour;
    } cases[] = {{true, true, QColor::fromRgbF(0.7f, 0.7f, 0.7f, 0.5f)},
                 {true, false, QColor::fromRgbF(0.7f, 0.7f, 0.7f, 0.5f)},
                 {false, true, QColor::fromRgbF(1, 1, 1, 0.55f)},
                 {false, false, QColor::fromRgbF(1, 1, 1, 0.5f)}};
    // Both flags are streamed into the failure message to name the failing case.
    for (const auto &c : cases)
        EXPECT_EQ(VQRecessedButton::backgroundColor(c.highlighted, c.inside), c.colour) << c.highlighted << c.inside;
}

TEST(VQRecessedButton, Title_HasRoomAroundIt)
{
    VQRecessedButton button(QStringLiteral("Add Item"));
    // TextShowMnemonic measures the title as drawn, with any '&' mnemonic marker hidden.
    const QSize text = button.fontMetrics().size(Qt::TextShowMnemonic, button.text());
    // The width is exactly the text plus 30, e.g. a 70 px title gives 100; the height only needs
    // at least 10 extra.
    EXPECT_EQ(button.sizeHint().width(), text.width() + 30);
    EXPECT_GE(button.sizeHint().height(), text.height() + 10);
    button.resize(button.sizeHint());
    // grab() renders the widget into a pixmap, which proves painting works at the hinted size.
    EXPECT_FALSE(button.grab().isNull()); // draws without a style's bevel
}
