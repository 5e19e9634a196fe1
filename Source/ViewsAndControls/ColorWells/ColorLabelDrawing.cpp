/*
 * Paints colour-label swatches and row backgrounds with QPainter, using each label's gradient from
 * ColorLabel. Each public function saves the painter's state, turns on antialiasing, draws and
 * restores, so the caller's pen, brush and hints come back unchanged. The cell and button swatches
 * share one private routine: a rounded rectangle filled top to bottom with the gradient and
 * outlined in one colour. The row background draws its own larger rounded shape over a shadow and
 * a white underlay, with a thicker outline when selected.
 */
#include "ViewsAndControls/ColorWells/ColorLabelDrawing.h"

#include "Additions/ColorLabel.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

namespace ColorLabelDrawing {

namespace {

// The gradient's first stop at `from`, the last at `to`.
QLinearGradient linear(const Gradient &gradient, const QPointF &from, const QPointF &to)
{
    QLinearGradient linear(from, to);
    linear.setStops(gradient.stops());
    return linear;
}

// Top to bottom, as labels are drawn unselected.
QLinearGradient downwards(const Gradient &gradient, const QRectF &rect)
{
    return linear(gradient, rect.topLeft(), rect.bottomLeft());
}

QColor outlineColor(int label)
{
    // Label 0 gets a fixed light gray outline; every other label is outlined in its gradient's
    // first colour.
    return label == 0 ? QColor::fromRgbF(0.7f, 0.7f, 0.7f) : ColorLabel::gradientForIndex(label).firstColor();
}

void drawSwatch(QPainter &painter, int label, const QRectF &shapeRect)
{
    QPainterPath shape;
    shape.addRoundedRect(shapeRect, 2, 2);
    painter.fillPath(shape, downwards(ColorLabel::gradientForIndex(label), shapeRect));
    painter.setPen(QPen(outlineColor(label), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

} // namespace

void drawColorLabelCell(QPainter &painter, int label, const QRectF &rect)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The half-point inset puts the 1-point outline on pixel centres. On a 20 × 20 cell the swatch
    // runs from 3.5 to 16.5, 13 points wide.
    drawSwatch(painter, label, rect.adjusted(3.5, 3.5, -3.5, -3.5));
    painter.restore();
}

void drawColorLabel(QPainter &painter, int label, const QRectF &bounds, bool selected)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (selected) {
        painter.setPen(QPen(QColor(Qt::lightGray), 1));
        painter.setBrush(Qt::NoBrush);
        // The frame is also offset by half a point so its 1-point pen covers whole pixels. On a
        // 20-point button it runs from 1.5 to 19.5.
        painter.drawRect(QRectF(bounds.x() + 1.5, bounds.y() + 1.5, bounds.width() - 2, bounds.height() - 2));
    }
    // The button swatch shrinks by 6 rather than 7, so on a 20-point button it runs from 3.5 to
    // 17.5, 14 points wide, one point wider than a cell's swatch.
    drawSwatch(painter, label, QRectF(bounds.x() + 3.5, bounds.y() + 3.5, bounds.width() - 6, bounds.height() - 6));
    painter.restore();
}

void drawColorCodedRow(QPainter &painter, int label, const QRectF &bounds, bool selected)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF shapeRect = bounds.adjusted(1, 1, -1, -1);
    QPainterPath shape;
    shape.addRoundedRect(shapeRect, 7, 7);

    // A soft shadow: the shape offset a little, in translucent dark gray, under the white fill.
    painter.fillPath(shape.translated(0.9, 0.9), QColor(64, 64, 64, 60));
    // The white covers the shadow inside the shape, so only the shadow's offset edge shows below
    // and to the right of the band.
    painter.fillPath(shape, Qt::white);

    const Gradient &gradient = ColorLabel::gradientForIndex(label);
    if (selected) {
        // A selected row with label 0 takes the pressed gradient, and every other label takes its
        // light gradient. Both are laid bottom to top, the reverse of the unselected direction.
        const Gradient chosen = label == 0 ? gradient.pressed() : gradient.light();
        painter.fillPath(shape, linear(chosen, shapeRect.bottomLeft(), shapeRect.topLeft()));
    } else {
        painter.fillPath(shape, downwards(gradient, shapeRect));
    }
    painter.setBrush(Qt::NoBrush);
    // The pen is centred on the path, so half its 2 or 3 points falls outside shapeRect.
    painter.setPen(QPen(gradient.firstColor(), selected ? 3 : 2));
    painter.drawPath(shape);
    painter.restore();
}

} // namespace ColorLabelDrawing
