/*
 * Checks VQColorWell: its 126-colour palette, the popover picker that shows 117 of those colours
 * as 13 rows of 9, writing a chosen colour back to a bound record only when it differs, and a
 * disabled well opening nothing. The fixture shows a window that holds the well. clickSwatch opens
 * the popover with one click and then sends a left press to the centre of the chosen swatch.
 */
#include "ViewsAndControls/ColorWells/VQColorWell.h"

#include "ViewsAndControls/ColorWells/VQColorPickerView.h"
#include "ViewsAndControls/Popover/VQPopover.h"
#include "ViewsAndControls/Support/ObservableRecord.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <gtest/gtest.h>

namespace {

struct ColorWellFixture : ::testing::Test {
    QWidget window;
    // The window is the well's parent, so the well is destroyed along with the window.
    VQColorWell *well = new VQColorWell(&window);

    ColorWellFixture() { window.show(); }

    void clickSwatch(int row, int column)
    {
        well->click();
        ASSERT_NE(well->pickerView(), nullptr);
        const QPoint centre = well->pickerView()->swatchRect(row, column).center();
        // The press position is in the picker's own coordinates, and its global position is mapped
        // from it.
        QMouseEvent press(QEvent::MouseButtonPress, centre, well->pickerView()->mapToGlobal(centre), Qt::LeftButton,
                          Qt::LeftButton, {});
        QCoreApplication::sendEvent(well->pickerView(), &press);
    }
};

} // namespace

TEST(VQColorWellPalette, Has126ColoursStartingWithNoColourAndTheGrays)
{
    const QList<QColor> colors = VQColorWell::colorsForPopover();
    ASSERT_EQ(colors.size(), 126);
    // Index 0 is fully transparent, which stands for no colour; indexes 1 to 8 run from white to
    // black.
    EXPECT_EQ(colors.at(0).alpha(), 0);
    EXPECT_EQ(colors.at(1), QColor(Qt::white));
    EXPECT_EQ(colors.at(8), QColor(Qt::black));
    EXPECT_EQ(colors.at(9), QColor::fromHsvF(0, 0.2f, 1).toRgb()); // the first hue's palest tint
    // Index 125 repeats index 17.
    EXPECT_EQ(colors.at(125), colors.at(17)); // the last hue is red again
}

TEST_F(ColorWellFixture, Popover_Shows13RowsOf9Swatches)
{
    well->click();
    ASSERT_NE(well->pickerView(), nullptr);
    EXPECT_EQ(well->pickerView()->rows(), 13);
    EXPECT_EQ(well->pickerView()->columns(), 9);
    // The 13 rows of 9 columns give 117 swatches. The last swatch, at row 12 and column 8, is
    // index 12 × 9 + 8 = 116.
    EXPECT_EQ(well->pickerView()->shownColors().size(), 117);
    EXPECT_EQ(well->pickerView()->indexAt(well->pickerView()->swatchRect(12, 8).center()), 116);
    // A point in the gap between swatches maps to no index.
    EXPECT_EQ(well->pickerView()->indexAt(QPoint(16, 5)), -1); // the gap between two swatches
    well->click(); // a second click closes it
    // The popover still exists after the second click but is no longer shown.
    EXPECT_FALSE(well->popover()->isShown());
}

TEST_F(ColorWellFixture, ChosenSwatch_IsWrittenBackAndClosesThePopover)
{
    ObservableRecord category({{QStringLiteral("color"), QColor(Qt::white)}});
    well->bindValue({&category}, QStringLiteral("color"));
    clickSwatch(1, 4); // index 13
    // Swatch 13 of the picker is expected to hold palette colour 13.
    const QColor expected = VQColorWell::colorsForPopover().at(13);
    EXPECT_EQ(category.valueForKey(QStringLiteral("color")).value<QColor>(), expected);
    // The record counts its writes; exactly one is expected.
    EXPECT_EQ(category.writes(QStringLiteral("color")), 1);
    EXPECT_EQ(well->color(), expected);
    EXPECT_FALSE(well->popover()->isShown());
}

TEST_F(ColorWellFixture, ColourTheObjectAlreadyHas_WritesNothing)
{
    ObservableRecord category({{QStringLiteral("color"), QColor(Qt::white)}});
    well->bindValue({&category}, QStringLiteral("color"));
    // Swatch 1 is white, the colour the record already holds, so nothing may be written.
    clickSwatch(0, 1); // white
    EXPECT_EQ(category.writes(QStringLiteral("color")), 0);
}

TEST_F(ColorWellFixture, TransformerThatCannotReverse_StillWritesTheColour)
{
    ObservableRecord category({{QStringLiteral("color"), QStringLiteral("FFFFFF")}});
    // Only the forward conversion is set, from a hex string to a QColor; there is no way back to a
    // string.
    ControlBinding::Transformer hexOnlyForward;
    hexOnlyForward.transformed = [](const QVariant &value) { return QVariant(QColor(QLatin1Char('#') + value.toString())); };
    well->bindValue({&category}, QStringLiteral("color"), hexOnlyForward);
    EXPECT_EQ(well->color(), QColor(Qt::white));
    well->setColorFromColorPanel(QColor(Qt::red));
    // The stored value reads back as a QColor, not as the hex string it started as.
    EXPECT_EQ(category.valueForKey(QStringLiteral("color")).value<QColor>(), QColor(Qt::red));
}

TEST_F(ColorWellFixture, DisabledWell_OpensNothing)
{
    well->setEnabled(false);
    well->togglePopover();
    // Without a popover, popover() returns null; a disabled well does not create one.
    EXPECT_EQ(well->popover(), nullptr);
}
