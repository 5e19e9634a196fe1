/*
 * Lays the palette out as a rows × columns grid of fixed swatches, paints it on a dark-gray ground
 * and maps clicks back to palette indexes. swatchRect is the one geometry used by both painting
 * and hit-testing. The widget's size is fixed from the grid once, in the constructor.
 */
#include "ViewsAndControls/ColorWells/VQColorPickerView.h"

#include <QMouseEvent>
#include <QPainter>

namespace {

// The clear colour (no colour) is shown white with a red diagonal.
void drawNoColor(QPainter &painter, const QRectF &frame)
{
    painter.fillRect(frame, Qt::white);
    painter.save();
    painter.setClipRect(frame);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Qt::red, 1.5, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(frame.topRight(), frame.bottomLeft());
    painter.restore();
}

} // namespace

VQColorPickerView::VQColorPickerView(QList<QColor> colors, int rows, int columns, QWidget *parent)
    : QWidget(parent)
    , m_colors(std::move(colors))
    , m_rows(rows)
    , m_columns(columns)
{
    // The row and column counts never change after construction, so the size is fixed once here.
    // For example, 3 columns give a width of 3·15 + 2·1 + 2 = 49.
    setFixedSize(sizeHint());
}

QList<QColor> VQColorPickerView::shownColors() const
{
    return m_colors.mid(0, std::min<qsizetype>(m_colors.size(), qsizetype(m_rows) * m_columns));
}

QSize VQColorPickerView::sizeHint() const
{
    // The grid with a 1-point border of ground around it.
    return QSize(m_columns * kSwatchSize + (m_columns - 1) * kSpacing + 2 * kSpacing,
                 m_rows * kSwatchSize + (m_rows - 1) * kSpacing + 2 * kSpacing);
}

QRect VQColorPickerView::swatchRect(int row, int column) const
{
    // Each cell advances by swatch plus gap: column 2 starts at x = 1 + 2·16 = 33.
    return QRect(kSpacing + column * (kSwatchSize + kSpacing), kSpacing + row * (kSwatchSize + kSpacing), kSwatchSize,
                 kSwatchSize);
}

int VQColorPickerView::indexAt(const QPoint &point) const
{
    // Integer division truncates toward zero, so x = 0 gives column 0 rather than −1. That is why
    // the point is also checked against kSpacing below.
    const int column = (point.x() - kSpacing) / (kSwatchSize + kSpacing);
    const int row = (point.y() - kSpacing) / (kSwatchSize + kSpacing);
    if (point.x() < kSpacing || point.y() < kSpacing || row >= m_rows || column >= m_columns
        || !swatchRect(row, column).contains(point))
        return -1;
    const int index = row * m_columns + column;
    return index < m_colors.size() ? index : -1;
}

void VQColorPickerView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), Qt::darkGray);
    for (int row = 0; row < m_rows; ++row) {
        for (int column = 0; column < m_columns; ++column) {
            const int index = row * m_columns + column;
            // Cells are visited in palette order, so once an index passes the palette's end every
            // later one does too, and painting stops there.
            if (index >= m_colors.size())
                return;
            const QColor &color = m_colors.at(index);
            // A fully transparent entry is the clear colour. It is drawn as white with a red
            // diagonal, and clicking it reports the transparent colour.
            if (color.alpha() == 0)
                drawNoColor(painter, swatchRect(row, column));
            else
                painter.fillRect(swatchRect(row, column), color);
        }
    }
}

void VQColorPickerView::mousePressEvent(QMouseEvent *event)
{
    const int index = indexAt(event->position().toPoint());
    if (index >= 0)
        emit colorChosen(m_colors.at(index));
}
