// What the inspector shows and edits of a graphic, beyond its own setters: which panels a graphic
// offers, its fill as a first and second colour, its line colour, its border sides, and the settings of
// the table row and the page it lies in (read and written there). Where no such row or page exists,
// reads give nothing and writes do nothing. Stateless; main thread only.
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class ILGraphic;
class ILPageGraphic;
class ILTableRowGraphic;

namespace ILDesignerGraphicProperties {

// Panels of the inspector.
bool shouldDisplayStrokeViewlet(const ILGraphic &graphic);
bool shouldDisplayFillViewlet(const ILGraphic &graphic);
// Whether the fill offers "none".
bool shouldDisplayNoneInFillViewlet(const ILGraphic &graphic);
bool shouldDisplayImageViewlet(const ILGraphic &graphic);
bool shouldDisplayBoundsViewlet(const ILGraphic &graphic);
bool shouldDisplayTextViewlet(const ILGraphic &graphic);
bool shouldDisplayPaperFormatViewlet(const ILGraphic &graphic);
bool shouldDisplayPageBackgroundViewlet(const ILGraphic &graphic);
bool shouldDisplayRowViewlet(const ILGraphic &graphic);

// A colour that is missing or fully transparent.
bool isClear(const QColor &colour);

// Fill: the first colour is the solid colour (and a gradient's start); the second a gradient's end.
bool isNoneFill(const ILGraphic &graphic);
bool isSolidFill(const ILGraphic &graphic);
bool isGradientFill(const ILGraphic &graphic);
QColor firstColor(const ILGraphic &graphic);
// A clear colour removes the fill (and the second colour); else solid, or gradient with a second colour.
void setFirstColor(ILGraphic &graphic, const QColor &colour);
QColor secondColor(const ILGraphic &graphic);
// A colour makes the fill a gradient; a clear one makes it solid.
void setSecondColor(ILGraphic &graphic, const QColor &colour);
QColor designerLineColor(const ILGraphic &graphic);
// A clear colour draws no line.
void setDesignerLineColor(ILGraphic &graphic, const QColor &colour);
bool isRectangle(const ILGraphic &graphic);
bool isLine(const ILGraphic &graphic);

// The text alignment as drawn (0 left, 1 right, 2 centre, 3 justified): the natural alignment is that
// of the text's writing direction, left for left-to-right text.
int displayedTextAlignment(const ILGraphic &graphic);

// The font panel's change applied to one graphic's `font`: what differs between `from` (the font the
// panel showed) and `to` (the font chosen) replaces that part of `font`; the rest of `font` is kept. The
// family counts as unchanged when `to` names the font that `from` stands for on this system (a stored
// name such as "Helvetica" is shown as its substitute).
QFont convertedFont(const QFont &font, const QFont &from, const QFont &to);

// Border sides, by the bits of the excluded-sides mask (left 1, right 2, top 4, bottom 8).
bool shouldDrawBorder(const ILGraphic &graphic, int side);
void setShouldDrawBorder(ILGraphic &graphic, int side, bool draw);

// The nearest table row or page at or above the graphic.
ILTableRowGraphic *tableRow(const ILGraphic &graphic);
ILPageGraphic *page(const ILGraphic &graphic);
double tableRowBottomInset(const ILGraphic &graphic);
void setTableRowBottomInset(ILGraphic &graphic, double inset);
bool isTableRowHidden(const ILGraphic &graphic);
void setTableRowHidden(ILGraphic &graphic, bool hidden);
QString paperID(const ILGraphic &graphic);
void setPaperID(ILGraphic &graphic, const QString &paperID);
bool usesCustomPaperFormat(const ILGraphic &graphic);
double pageWidth(const ILGraphic &graphic);
void setPageWidth(ILGraphic &graphic, double width);
double pageHeight(const ILGraphic &graphic);
void setPageHeight(ILGraphic &graphic, double height);

} // namespace ILDesignerGraphicProperties
