// The swatches of a colour well's popover: a grid of fixed colours (15 × 15 points, 1 point apart, on a
// dark-gray ground); a click reports the colour under it. Cells past the palette's end stay empty, and
// palette entries past rows × columns are not shown. Main thread only.
#pragma once

#include <QColor>
#include <QList>
#include <QWidget>

class VQColorPickerView : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kSwatchSize = 15;
    static constexpr int kSpacing = 1;

    VQColorPickerView(QList<QColor> colors, int rows, int columns, QWidget *parent = nullptr);

    int rows() const { return m_rows; }
    int columns() const { return m_columns; }
    // The colours on show, row by row.
    QList<QColor> shownColors() const;
    // The palette index of the swatch at `point`, or -1 between swatches and past the palette.
    int indexAt(const QPoint &point) const;
    QRect swatchRect(int row, int column) const;

    QSize sizeHint() const override;

signals:
    void colorChosen(const QColor &color);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    QList<QColor> m_colors;
    int m_rows;
    int m_columns;
};
