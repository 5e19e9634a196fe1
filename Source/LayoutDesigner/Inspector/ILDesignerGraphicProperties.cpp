/*
 * Answers the inspector's questions about a graphic from its dynamic type and its fill, stroke and
 * border fields. It reaches the settings of the page or table row by walking up the graphic's
 * parent chain. The fill setters keep the fill type and colours consistent: the first colour goes
 * to both the solid colour and the gradient start, and the fill type follows from which colours
 * are clear. Row and page getters answer zero, empty or false when no such ancestor exists, and
 * their setters then change nothing.
 */
#include "LayoutDesigner/Inspector/ILDesignerGraphicProperties.h"

#include "Layout/Pages/ILPageGraphic.h"
#include "Layout/Pages/ILTableRowGraphic.h"

#include <QFontInfo>

namespace ILDesignerGraphicProperties {

namespace {

// Starts at the graphic itself, so a page or row finds itself, and answers the nearest match
// rather than the outermost. The cast lets the result feed the setters below.
template<class T> T *selfOrParentOfClass(const ILGraphic &graphic)
{
    for (ILGraphic *candidate = const_cast<ILGraphic *>(&graphic); candidate; candidate = candidate->parent()) {
        if (auto *match = dynamic_cast<T *>(candidate))
            return match;
    }
    return nullptr;
}

bool isPage(const ILGraphic &graphic)
{
    return dynamic_cast<const ILPageGraphic *>(&graphic) != nullptr;
}

bool isTableRow(const ILGraphic &graphic)
{
    return dynamic_cast<const ILTableRowGraphic *>(&graphic) != nullptr;
}

} // namespace

bool shouldDisplayStrokeViewlet(const ILGraphic &graphic)
{
    return !isPage(graphic);
}

// Vertical and horizontal lines get no fill panel; rectangles and other stroke types do.
bool shouldDisplayFillViewlet(const ILGraphic &graphic)
{
    return !isLine(graphic);
}

bool shouldDisplayNoneInFillViewlet(const ILGraphic &graphic)
{
    return !isPage(graphic);
}

// Shown only once a non-page graphic already holds an image.
bool shouldDisplayImageViewlet(const ILGraphic &graphic)
{
    return !isPage(graphic) && !graphic.image().isNull();
}

bool shouldDisplayBoundsViewlet(const ILGraphic &graphic)
{
    return !isPage(graphic) && !isTableRow(graphic);
}

bool shouldDisplayTextViewlet(const ILGraphic &graphic)
{
    return !isPage(graphic) && !isTableRow(graphic);
}

// True for a page and for any graphic inside one, so the paper format panel also appears for a
// page's children.
bool shouldDisplayPaperFormatViewlet(const ILGraphic &graphic)
{
    return page(graphic) != nullptr;
}

bool shouldDisplayPageBackgroundViewlet(const ILGraphic &graphic)
{
    return isPage(graphic);
}

bool shouldDisplayRowViewlet(const ILGraphic &graphic)
{
    return tableRow(graphic) != nullptr;
}

// Both a default QColor (invalid) and Qt::transparent count as no colour.
bool isClear(const QColor &colour)
{
    return !colour.isValid() || colour.alpha() == 0;
}

bool isNoneFill(const ILGraphic &graphic)
{
    return graphic.fillType() == ILGraphic::NoFill;
}

bool isSolidFill(const ILGraphic &graphic)
{
    return graphic.fillType() == ILGraphic::SolidFill;
}

bool isGradientFill(const ILGraphic &graphic)
{
    return graphic.fillType() == ILGraphic::GradientFill;
}

// NoFill answers transparent, which isClear treats as clear.
QColor firstColor(const ILGraphic &graphic)
{
    switch (graphic.fillType()) {
    case ILGraphic::SolidFill:
        return graphic.solidColor();
    case ILGraphic::GradientFill:
        return graphic.beginColor();
    default:
        return QColor(Qt::transparent);
    }
}

// Example: setting transparent on a solid red fill gives NoFill and resets the end colour. Setting
// blue while the end colour is clear gives SolidFill. Setting blue while the end colour is green
// gives a blue-to-green GradientFill.
void setFirstColor(ILGraphic &graphic, const QColor &colour)
{
    graphic.setSolidColor(colour);
    graphic.setBeginColor(colour);
    if (isClear(colour)) {
        graphic.setEndColor(QColor());
        graphic.setFillType(ILGraphic::NoFill);
    } else {
        graphic.setFillType(isClear(graphic.endColor()) ? ILGraphic::SolidFill : ILGraphic::GradientFill);
    }
}

QColor secondColor(const ILGraphic &graphic)
{
    return graphic.fillType() == ILGraphic::GradientFill ? graphic.endColor() : QColor(Qt::transparent);
}

// A clear colour turns a gradient back into a solid fill of the colour already stored as first
// colour.
void setSecondColor(ILGraphic &graphic, const QColor &colour)
{
    graphic.setEndColor(colour);
    graphic.setFillType(isClear(colour) ? ILGraphic::SolidFill : ILGraphic::GradientFill);
}

QColor designerLineColor(const ILGraphic &graphic)
{
    return graphic.lineColor();
}

// A clear colour sets line style 0 and any other colour sets 1; the colour itself is stored either
// way.
void setDesignerLineColor(ILGraphic &graphic, const QColor &colour)
{
    graphic.setLineColor(colour);
    graphic.setLineStyle(isClear(colour) ? 0 : 1);
}

bool isRectangle(const ILGraphic &graphic)
{
    return graphic.strokeType() == ILGraphic::Rectangle;
}

bool isLine(const ILGraphic &graphic)
{
    return graphic.strokeType() == ILGraphic::VerticalLine || graphic.strokeType() == ILGraphic::HorizontalLine;
}

// A set bit in the mask hides that side. A side value that combines bits answers true only if none
// of them is excluded.
bool shouldDrawBorder(const ILGraphic &graphic, int side)
{
    return !(graphic.excludedRectLineMask() & side);
}

// Example: with mask 5 (left and top excluded), drawing the left side clears bit 1 and gives 4.
// Hiding the bottom sets bit 8 and gives 13.
void setShouldDrawBorder(ILGraphic &graphic, int side, bool draw)
{
    const int mask = graphic.excludedRectLineMask();
    graphic.setExcludedRectLineMask(draw ? mask & ~side : mask | side);
}

ILTableRowGraphic *tableRow(const ILGraphic &graphic)
{
    return selfOrParentOfClass<ILTableRowGraphic>(graphic);
}

ILPageGraphic *page(const ILGraphic &graphic)
{
    return selfOrParentOfClass<ILPageGraphic>(graphic);
}

double tableRowBottomInset(const ILGraphic &graphic)
{
    const ILTableRowGraphic *row = tableRow(graphic);
    return row ? row->bottomInset() : 0;
}

void setTableRowBottomInset(ILGraphic &graphic, double inset)
{
    if (ILTableRowGraphic *row = tableRow(graphic))
        row->setBottomInset(inset);
}

bool isTableRowHidden(const ILGraphic &graphic)
{
    const ILTableRowGraphic *row = tableRow(graphic);
    return row && row->isHidden();
}

void setTableRowHidden(ILGraphic &graphic, bool hidden)
{
    if (ILTableRowGraphic *row = tableRow(graphic))
        row->setHidden(hidden);
}

QString paperID(const ILGraphic &graphic)
{
    const ILPageGraphic *found = page(graphic);
    return found ? found->paperID() : QString();
}

void setPaperID(ILGraphic &graphic, const QString &paperID)
{
    if (ILPageGraphic *found = page(graphic))
        found->setPaperID(paperID);
}

// The page check is needed because paperID answers empty when there is no page. Without it, a
// graphic outside any page would count as custom.
bool usesCustomPaperFormat(const ILGraphic &graphic)
{
    return page(graphic) && paperID(graphic).isEmpty();
}

double pageWidth(const ILGraphic &graphic)
{
    const ILPageGraphic *found = page(graphic);
    return found ? found->width() : 0;
}

void setPageWidth(ILGraphic &graphic, double width)
{
    if (ILPageGraphic *found = page(graphic))
        found->setWidth(width);
}

double pageHeight(const ILGraphic &graphic)
{
    const ILPageGraphic *found = page(graphic);
    return found ? found->height() : 0;
}

void setPageHeight(ILGraphic &graphic, double height)
{
    if (ILPageGraphic *found = page(graphic))
        found->setHeight(height);
}

// Explicit alignments pass through unchanged. Only Natural is resolved, by the direction of the
// text's string, so text that is not right-to-left shows Left.
int displayedTextAlignment(const ILGraphic &graphic)
{
    const int alignment = graphic.textAlignment();
    if (alignment != ParagraphStyle::Natural)
        return alignment;
    return graphic.attributedText().string().isRightToLeft() ? ParagraphStyle::Right : ParagraphStyle::Left;
}

// Family, size, bold and italic are each copied from `to` only when they differ from `from`.
// Example: from Helvetica 12 to Helvetica 14, applied to Times 10 bold, gives Times 14 bold.
QFont convertedFont(const QFont &font, const QFont &from, const QFont &to)
{
    QFont converted = font;
    if (to.family() != from.family() && to.family() != QFontInfo(from).family())
        converted.setFamily(to.family());
    if (to.pointSizeF() != from.pointSizeF())
        converted.setPointSizeF(to.pointSizeF());
    if (to.bold() != from.bold())
        converted.setBold(to.bold());
    if (to.italic() != from.italic())
        converted.setItalic(to.italic());
    return converted;
}

} // namespace ILDesignerGraphicProperties
