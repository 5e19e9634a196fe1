/*
 * Checks ColorLabelDrawing by painting into offscreen images and sampling pixels. A selected white
 * row turns darker, a selected coloured row turns paler, and a label cell is inset within its
 * rect. It also checks that INColorCodedRowDelegate reads a label from kColorLabelRole and paints
 * each cell as its slice of one band across the whole row. In the last test, each cell the
 * delegate paints is compared against the whole band drawn clipped to that cell over the view's
 * base colour.
 */
#include "ViewsAndControls/ColorWells/ColorLabelDrawing.h"

#include "Additions/ColorLabel.h"
#include "ViewsAndControls/ColorWells/INColorCodedRowDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStandardItemModel>
#include <QTableView>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

// Paints one row band of the given label on white and returns its centre pixel, at (100, 11) of
// the 200 by 22 image.
QColor centreOfRow(int label, bool selected)
{
    QImage image(200, 22, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    ColorLabelDrawing::drawColorCodedRow(painter, label, QRectF(0, 0, 200, 22), selected);
    // Ends the painter so the painting is finished before the pixel is read.
    painter.end();
    return image.pixelColor(100, 11);
}

// The largest difference of one channel of one pixel between two images of one size.
int largestChannelDifference(const QImage &one, const QImage &other)
{
    // Starts at zero, so two equal images give 0. The second image is read using the first image's
    // size.
    int largest = 0;
    for (int y = 0; y < one.height(); ++y) {
        for (int x = 0; x < one.width(); ++x) {
            const QRgb a = one.pixel(x, y);
            const QRgb b = other.pixel(x, y);
            for (const int difference : { qRed(a) - qRed(b), qGreen(a) - qGreen(b), qBlue(a) - qBlue(b), qAlpha(a) - qAlpha(b) })
                largest = std::max(largest, std::abs(difference));
        }
    }
    return largest;
}

} // namespace

TEST(ColorLabelDrawing, SelectedWhiteRow_UsesThePressedGradient)
{
    const QColor unselected = centreOfRow(0, false);
    const QColor selected = centreOfRow(0, true);
    // Selecting a white row must lower the brightness by more than 0.05, not just by rounding.
    EXPECT_LT(selected.valueF(), unselected.valueF() - 0.05);
}

TEST(ColorLabelDrawing, SelectedColouredRow_UsesTheLightGradient)
{
    const QColor unselected = centreOfRow(1, false);
    const QColor selected = centreOfRow(1, true);
    // For a coloured label, the selected band is less saturated than the unselected one.
    EXPECT_LT(selected.hsvSaturationF(), unselected.hsvSaturationF());
    EXPECT_GT(unselected.red(), unselected.green()); // red label
}

TEST(ColorLabelDrawing, LabelCell_FillsWithTheLabelsGradient)
{
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    // Label 4 fills a 20 by 20 cell.
    ColorLabelDrawing::drawColorLabelCell(painter, 4, QRectF(0, 0, 20, 20));
    painter.end();
    const QColor inside = image.pixelColor(10, 10);
    EXPECT_GT(inside.green(), inside.blue()); // green label
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white)); // inset by 3.5
}

TEST(INColorCodedRowDelegate, RowWithoutALabel_IsUnboundAndDrawsLabelZero)
{
    QStandardItemModel model(2, 1);
    // Only the first row gets a label; the second row has no data for that role.
    model.setData(model.index(0, 0), 3, INColorCodedRowDelegate::kColorLabelRole);
    EXPECT_TRUE(INColorCodedRowDelegate::isColorCodeBound(model.index(0, 0)));
    EXPECT_EQ(INColorCodedRowDelegate::colorLabel(model.index(0, 0)), 3);
    EXPECT_FALSE(INColorCodedRowDelegate::isColorCodeBound(model.index(1, 0)));
    // A row with no label data counts as label 0.
    EXPECT_EQ(INColorCodedRowDelegate::colorLabel(model.index(1, 0)), 0);
}

// Each cell shows its part of one band across the row, in the row's label, selected or not: as the band
// drawn whole behind the cell (to a level of a gradient's rounding), however often a band of the same label
// is drawn again.
TEST(INColorCodedRowDelegate, EachCell_ShowsItsPartOfTheRowsBand)
{
    // The label is the same for every column of a row. Label 1 appears twice, so drawing the same
    // band again must not change the result.
    QStandardItemModel model(4, 3);
    const int labels[] = { 0, 1, 4, 1 };
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 3; ++column)
            model.setData(model.index(row, column), labels[row], INColorCodedRowDelegate::kColorLabelRole);
    }
    QTableView table;
    table.setModel(&model);
    table.resize(420, 200);
    // The columns are 90, 150 and 70 wide, 310 in all, which fits inside the 420-wide table, so
    // each cell has a visual rect. The unequal widths put each slice at a different offset.
    table.setColumnWidth(0, 90);
    table.setColumnWidth(1, 150);
    table.setColumnWidth(2, 70);
    INColorCodedRowDelegate delegate;
    const QColor base = table.palette().color(QPalette::Base);
    QImage painted(table.viewport()->size(), QImage::Format_ARGB32_Premultiplied);
    // Both images start out transparent and the same size. The second pass, with rows selected,
    // paints over the first pass in both images.
    QImage expected = painted;
    painted.fill(Qt::transparent);
    expected.fill(Qt::transparent);
    for (const bool selected : { false, true }) {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        QPainter cells(&painted);
        QPainter whole(&expected);
        for (int row = 0; row < model.rowCount(); ++row) {
            // The band spans from the first cell to the last, which is the whole 310-pixel row.
            const QRect band = table.visualRect(model.index(row, 0)).united(table.visualRect(model.index(row, 2)));
            for (int column = 0; column < model.columnCount(); ++column) {
                QStyleOptionViewItem option;
                option.initFrom(table.viewport());
                option.widget = &table;
                option.rect = table.visualRect(model.index(row, column));
                option.state = selected ? QStyle::State_Selected : QStyle::State_None;
                delegate.paint(&cells, option, model.index(row, column));
                whole.save();
                // The expected cell is clipped to the cell, filled with the base colour, and then
                // given the full band. That leaves exactly the part of the band that falls inside
                // the cell.
                whole.setClipRect(option.rect);
                whole.fillRect(option.rect, base);
                ColorLabelDrawing::drawColorCodedRow(whole, labels[row], band, selected);
                whole.restore();
            }
        }
        // Both painters end before the comparison, so each pass is compared only once it is fully
        // painted.
        cells.end();
        whole.end();
        // Allows at most 1 per channel, the amount a gradient's rounding can shift between a slice
        // and the whole band.
        EXPECT_LE(largestChannelDifference(painted, expected), 1) << "a gradient's rounding moves with its place, no more";
    }
}
