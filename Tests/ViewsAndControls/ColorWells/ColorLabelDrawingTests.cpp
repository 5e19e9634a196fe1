#include "ViewsAndControls/ColorWells/ColorLabelDrawing.h"

#include "Additions/ColorLabel.h"
#include "ViewsAndControls/ColorWells/INColorCodedRowDelegate.h"

#include <QPainter>
#include <QStandardItemModel>
#include <gtest/gtest.h>

namespace {

QColor centreOfRow(int label, bool selected)
{
    QImage image(200, 22, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    ColorLabelDrawing::drawColorCodedRow(painter, label, QRectF(0, 0, 200, 22), selected);
    painter.end();
    return image.pixelColor(100, 11);
}

} // namespace

TEST(ColorLabelDrawing, SelectedWhiteRow_UsesThePressedGradient)
{
    const QColor unselected = centreOfRow(0, false);
    const QColor selected = centreOfRow(0, true);
    EXPECT_LT(selected.valueF(), unselected.valueF() - 0.05);
}

TEST(ColorLabelDrawing, SelectedColouredRow_UsesTheLightGradient)
{
    const QColor unselected = centreOfRow(1, false);
    const QColor selected = centreOfRow(1, true);
    EXPECT_LT(selected.hsvSaturationF(), unselected.hsvSaturationF());
    EXPECT_GT(unselected.red(), unselected.green()); // red label
}

TEST(ColorLabelDrawing, LabelCell_FillsWithTheLabelsGradient)
{
    QImage image(20, 20, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    ColorLabelDrawing::drawColorLabelCell(painter, 4, QRectF(0, 0, 20, 20));
    painter.end();
    const QColor inside = image.pixelColor(10, 10);
    EXPECT_GT(inside.green(), inside.blue()); // green label
    EXPECT_EQ(image.pixelColor(1, 1), QColor(Qt::white)); // inset by 3.5
}

TEST(INColorCodedRowDelegate, RowWithoutALabel_IsUnboundAndDrawsLabelZero)
{
    QStandardItemModel model(2, 1);
    model.setData(model.index(0, 0), 3, INColorCodedRowDelegate::kColorLabelRole);
    EXPECT_TRUE(INColorCodedRowDelegate::isColorCodeBound(model.index(0, 0)));
    EXPECT_EQ(INColorCodedRowDelegate::colorLabel(model.index(0, 0)), 3);
    EXPECT_FALSE(INColorCodedRowDelegate::isColorCodeBound(model.index(1, 0)));
    EXPECT_EQ(INColorCodedRowDelegate::colorLabel(model.index(1, 0)), 0);
}
