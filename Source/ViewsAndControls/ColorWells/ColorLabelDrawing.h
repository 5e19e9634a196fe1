// How the eight colour labels are drawn: as a small rounded swatch in a table cell or a label button,
// and as the rounded, shadowed background of a whole table row. The labels' own colours are used (they
// are data, not decoration); painting state is saved and restored. Main thread only.
#pragma once

class QPainter;
class QRectF;

namespace ColorLabelDrawing {

// The swatch of a table cell: the rectangle inset by 3.5 with corner radius 2, filled with the label's
// gradient (top to bottom) and outlined in its first colour (a light gray for "none", label 0).
void drawColorLabelCell(QPainter &painter, int label, const QRectF &rect);
// The swatch of a label button: selected, a light-gray frame first; then the swatch inset by 3.5.
void drawColorLabel(QPainter &painter, int label, const QRectF &bounds, bool selected);
// A row's background: the rounded shape (inset 1, radius 7) over a soft shadow, filled with the label's
// gradient; selected rows use the pressed (white label) or light gradient, bottom to top, and a
// thicker outline.
void drawColorCodedRow(QPainter &painter, int label, const QRectF &bounds, bool selected);

} // namespace ColorLabelDrawing
