// ILGraphic: appearance setters, text conveniences and drawing.
#include "Layout/Graphics/ILGraphic.h"

#include "Platform/Pdf/PdfWriter.h"
#include "Platform/Text/FontSubstitution.h"
#include "Platform/Text/PointDevice.h"
#include "Platform/Text/TextLayout.h"

#include <QLinearGradient>
#include <QPainter>
#include <QUrl>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// The editing frame is a half-point line in a light grey with 0.86 in each channel. The veil is
// white at half opacity, painted over hidden graphics.
constexpr double kEditingFrameWidth = 0.5;
constexpr double kEditingFrameWhite = 0.86;
constexpr double kVeilAlpha = 0.5;
constexpr double kMaxBitmapSide = 32768; // pixels (points) per side of a bitmap representation

} // namespace

// Appearance setters -------------------------------------------------------------------------------------

void ILGraphic::setScaleType(int type)
{
    // No undo is registered for this change. Passing the unchanged bounds back to setBounds
    // applies them again under the new scale type.
    m_scaleType = type;
    setBounds(m_bounds);
}

void ILGraphic::setLineStyle(int style)
{
    const int old = m_lineStyle;
    // The undo action calls this same setter with the old value, so undoing also goes through
    // registerUndo and invalidation. The setters below follow this pattern.
    registerUndo([old](ILGraphic &self) { self.setLineStyle(old); });
    m_lineStyle = style;
    invalidateBounds();
}

void ILGraphic::setFillType(int type)
{
    const int old = m_fillType;
    registerUndo([old](ILGraphic &self) { self.setFillType(old); });
    m_fillType = type;
    invalidateBounds();
}

void ILGraphic::setStrokeType(int type)
{
    const int old = m_strokeType;
    registerUndo([old](ILGraphic &self) { self.setStrokeType(old); });
    m_strokeType = type;
    // A horizontal line is as tall as its line width; setLineWidth keeps this true while the
    // stroke type stays HorizontalLine.
    if (type == HorizontalLine)
        setHeight(m_lineWidth);
    invalidateBounds();
}

void ILGraphic::setExcludedRectLineMask(int mask)
{
    const int old = m_excludedRectLineMask;
    registerUndo([old](ILGraphic &self) { self.setExcludedRectLineMask(old); });
    m_excludedRectLineMask = mask;
    invalidateBounds();
}

void ILGraphic::setSolidColor(const QColor &colour)
{
    const QColor old = m_solidColor;
    registerUndo([old](ILGraphic &self) { self.setSolidColor(old); });
    m_solidColor = colour;
    invalidateBounds();
}

void ILGraphic::setBeginColor(const QColor &colour)
{
    const QColor old = m_beginColor;
    registerUndo([old](ILGraphic &self) { self.setBeginColor(old); });
    m_beginColor = colour;
    invalidateBounds();
}

void ILGraphic::setEndColor(const QColor &colour)
{
    const QColor old = m_endColor;
    registerUndo([old](ILGraphic &self) { self.setEndColor(old); });
    m_endColor = colour;
    invalidateBounds();
}

void ILGraphic::setGradientAngle(double angle)
{
    const double old = m_gradientAngle;
    registerUndo([old](ILGraphic &self) { self.setGradientAngle(old); });
    m_gradientAngle = angle;
    invalidateBounds();
}

void ILGraphic::setLineColor(const QColor &colour)
{
    const QColor old = m_lineColor;
    registerUndo([old](ILGraphic &self) { self.setLineColor(old); });
    m_lineColor = colour;
    invalidateBounds();
}

void ILGraphic::setLineWidth(double width)
{
    const double old = m_lineWidth;
    registerUndo([old](ILGraphic &self) { self.setLineWidth(old); });
    // Invalidation runs both before and after the change, each time with the width then in force.
    invalidateBounds();
    m_lineWidth = width;
    // -1 matches no real width, so the cached text height is recomputed. The text's width, the
    // bounds width less the line width (see textFittedToWidth), changes with the line.
    m_textCacheWidth = -1;
    if (m_strokeType == HorizontalLine)
        setHeight(width);
    invalidateBounds();
}

void ILGraphic::setAttributedText(const AttributedString &text)
{
    const AttributedString old = m_attributedText;
    registerUndo([old](ILGraphic &self) { self.setAttributedText(old); });
    m_attributedText = text;
    // The cached height no longer applies to the new text. adjustBoundsToConstraints then fits the
    // bounds to it as the graphic's settings require.
    m_textCacheWidth = -1;
    adjustBoundsToConstraints();
}

void ILGraphic::setAttributedHyperlink(const AttributedString &hyperlink)
{
    const AttributedString old = m_attributedHyperlink;
    registerUndo([old](ILGraphic &self) { self.setAttributedHyperlink(old); });
    m_attributedHyperlink = hyperlink;
}

void ILGraphic::setImage(const LayoutImage &image)
{
    const LayoutImage old = m_image;
    registerUndo([old](ILGraphic &self) { self.setImage(old); });
    m_image = image;
    // Setting a null image keeps the bounds. Otherwise a NaturalSize graphic takes the image's
    // size (a 120×80 image gives 120×80 bounds), and the other scale types reapply their
    // constraints.
    if (!image.isNull()) {
        if (m_scaleType == NaturalSize)
            setSize(image.size());
        else
            adjustBoundsToConstraints();
    }
    invalidateBounds();
}

// Text conveniences --------------------------------------------------------------------------------------

void ILGraphic::setPlainText(const QString &text)
{
    // The new text takes the first character's attributes, so it keeps that font and colour. With
    // no text, the default attributes apply.
    const TextAttributes attributes = m_attributedText.isEmpty() ? TextAttributes {} : m_attributedText.attributesAt(0);
    setAttributedText(AttributedString(text, attributes));
}

QFont ILGraphic::font() const
{
    // Only the first character's attributes count. Empty text, an empty family or a non-positive
    // size fall back to the defaults.
    if (m_attributedText.isEmpty())
        return FontSubstitution::font(TextAttributes::kDefaultFontFamily, TextAttributes::kDefaultFontSize);
    const TextAttributes &a = m_attributedText.attributesAt(0);
    return FontSubstitution::font(a.fontFamily.isEmpty() ? TextAttributes::kDefaultFontFamily : a.fontFamily,
                                  a.fontSize > 0 ? a.fontSize : TextAttributes::kDefaultFontSize, a.bold, a.italic);
}

void ILGraphic::setFont(const QFont &font)
{
    changeTextAttributes([&font](TextAttributes &a) {
        a.fontFamily = font.family();
        // pointSizeF is -1 for a font sized in pixels, so such a font gets the default size.
        a.fontSize = font.pointSizeF() > 0 ? font.pointSizeF() : TextAttributes::kDefaultFontSize;
        a.bold = font.bold();
        a.italic = font.italic();
    });
}

QColor ILGraphic::textColor() const
{
    return m_attributedText.isEmpty() ? QColor() : m_attributedText.attributesAt(0).foregroundColor;
}

void ILGraphic::setTextColor(const QColor &colour)
{
    // An invalid colour is ignored rather than stored.
    if (!colour.isValid())
        return;
    changeTextAttributes([&colour](TextAttributes &a) { a.foregroundColor = colour; });
}

int ILGraphic::textAlignment() const
{
    return m_attributedText.isEmpty() ? 0 : m_attributedText.attributesAt(0).paragraphStyle.alignment;
}

void ILGraphic::setTextAlignment(int alignment)
{
    changeTextAttributes([alignment](TextAttributes &a) {
        // Out-of-range values are clamped: -3 becomes 0, and any value past Natural becomes
        // Natural.
        a.paragraphStyle.alignment = ParagraphStyle::Alignment(std::clamp(alignment, 0, int(ParagraphStyle::Natural)));
    });
}

void ILGraphic::changeTextAttributes(const std::function<void(TextAttributes &)> &change)
{
    // This does nothing on empty text, so setFont, setTextColor and setTextAlignment have no
    // effect until the graphic has text.
    if (m_attributedText.isEmpty())
        return;
    AttributedString text = m_attributedText;
    // The change covers the whole text and is committed through setAttributedText. It is therefore
    // one undo step and resets the text cache.
    text.modifyAttributes(0, text.length(), change);
    setAttributedText(text);
}

AttributedString ILGraphic::textFittedToWidth(const AttributedString &text) const
{
    // Glyph widths do not shrink in proportion at every size (advances are whole points on the 72-dpi
    // device): the largest scale that fits is searched for.
    constexpr int kSearchSteps = 12;
    // The available width is the bounds less the line width, for example 100 − 2 = 98 points. A
    // non-positive or NaN width leaves the text as it is.
    const double width = m_bounds.width() - m_lineWidth;
    if (text.isEmpty() || !(width > 0))
        return text;
    const auto widthOnOneLine = [](const AttributedString &candidate) {
        return TextLayout::usedSize(candidate, TextLayout::kContainerHeight).width();
    };
    const double natural = widthOnOneLine(text);
    // Text already within the width is returned unchanged, at scale 1.
    if (natural <= width)
        return text;
    // On one line, a space of the full size keeps the line as high as it was and its baseline where it
    // was: the smaller text stands on its neighbours' baseline and its row keeps its height. It goes on
    // the side the text is not aligned to, where it moves nothing.
    const bool oneParagraph = !text.string().contains(QLatin1Char('\n')) && !text.string().contains(QChar(0x2029));
    const TextAttributes &first = text.attributesAt(0);
    // Right-aligned text gets the space first and anything else gets it last. The space copies the
    // neighbouring character's attributes at full size, without its attachment.
    const bool spaceBefore = first.paragraphStyle.alignment == ParagraphStyle::Right;
    TextAttributes spaceAttributes = spaceBefore ? first : text.attributesAt(text.length() - 1);
    spaceAttributes.attachment.reset();
    const AttributedString space(QStringLiteral(" "), spaceAttributes);
    const auto scaled = [&](double scale) {
        AttributedString fitted = text;
        fitted.modifyAttributes(0, fitted.length(), [scale](TextAttributes &a) {
            a.fontSize = (a.fontSize > 0 ? a.fontSize : TextAttributes::kDefaultFontSize) * scale;
        });
        if (!oneParagraph)
            return fitted;
        AttributedString spaced = spaceBefore ? space : fitted;
        spaced.append(spaceBefore ? fitted : space);
        return spaced;
    };
    double fits = kMinimumTextFitScale;
    // If even the smallest allowed scale is too wide, the original full-size text is returned
    // rather than a shrunken one that still overflows.
    if (widthOnOneLine(scaled(fits)) > width)
        return text;
    // Bisection between a scale known to fit and one known not to. Each step halves the interval,
    // so after 12 steps it is 1/4096 of its start, and the fitting end is returned. Every
    // candidate is measured with the space included.
    double tooLarge = 1;
    for (int step = 0; step < kSearchSteps; ++step) {
        const double scale = (fits + tooLarge) / 2;
        (widthOnOneLine(scaled(scale)) <= width ? fits : tooLarge) = scale;
    }
    return scaled(fits);
}

// Drawing ------------------------------------------------------------------------------------------------

QPainterPath ILGraphic::bezierPath() const
{
    QPainterPath path;
    const QRectF &b = m_bounds;
    // Lines run through the middle of the bounds. Rectangle and any other stroke type take the
    // default rectangle.
    switch (m_strokeType) {
    case Oval:
        path.addEllipse(b);
        break;
    case VerticalLine:
        path.moveTo(b.x() + b.width() / 2, b.y());
        path.lineTo(b.x() + b.width() / 2, b.y() + b.height());
        break;
    case HorizontalLine:
        path.moveTo(b.x(), b.y() + b.height() / 2);
        path.lineTo(b.x() + b.width(), b.y() + b.height() / 2);
        break;
    default:
        path.addRect(b);
        break;
    }
    return path;
}

QPainterPath ILGraphic::bezierPathWithExcludedRectLineMask(int mask, const QRectF &rect)
{
    QPainterPath path;
    // With no side excluded, the rectangle is one closed subpath. Otherwise each kept side is its
    // own open segment, so sides meet without a join; ExcludeTop, for example, leaves the right,
    // bottom and left sides.
    if (mask == 0) {
        path.addRect(rect);
        return path;
    }
    const double x0 = rect.left(), y0 = rect.top(), x1 = rect.right(), y1 = rect.bottom();
    const auto segment = [&path](double ax, double ay, double bx, double by) {
        path.moveTo(ax, ay);
        path.lineTo(bx, by);
    };
    if (!(mask & ExcludeTop))
        segment(x0, y0, x1, y0);
    if (!(mask & ExcludeRight))
        segment(x1, y0, x1, y1);
    if (!(mask & ExcludeBottom))
        segment(x1, y1, x0, y1);
    if (!(mask & ExcludeLeft))
        segment(x0, y1, x0, y0);
    return path;
}

void ILGraphic::drawGraphic(ILDrawingContext &context)
{
    // Painting order: fill, image clipped to the shape, subclass content, text, PDF link,
    // children, then the outline over them, the editing frame, and last the veil over the shape.
    QPainterPath path = bezierPath();
    // Lines get no fill and no image. A rectangle's outline drops the sides its excluded mask
    // names.
    const bool isLine = m_strokeType == VerticalLine || m_strokeType == HorizontalLine;
    if (m_fillType != NoFill && !isLine)
        fill(context, path);
    if (!m_image.isNull() && !isLine) {
        context.painter.save();
        context.painter.setClipPath(path, Qt::IntersectClip);
        drawImage(context);
        context.painter.restore();
    }
    drawContent(context);
    // Text that is being edited is not drawn here.
    if (!m_editingText)
        drawText(context);
    drawHyperlink(context);
    drawGraphics(context);
    const QPainterPath outline
        = m_strokeType == Rectangle ? bezierPathWithExcludedRectLineMask(m_excludedRectLineMask, m_bounds) : path;
    if (m_lineStyle != 0)
        stroke(context, outline);
    // The editing frame appears only on screen, and only when no outline would show: no line
    // style, no positive width, or an invalid or fully transparent colour.
    if (m_shouldDrawEditingFrame && context.isScreen) {
        const bool noOutline
            = m_lineStyle == 0 || m_lineWidth <= 0 || !m_lineColor.isValid() || m_lineColor.alpha() == 0;
        if (noOutline)
            drawEditingFrame(context);
    }
    if (m_hidden) {
        QColor veil(Qt::white);
        veil.setAlphaF(kVeilAlpha);
        context.painter.fillPath(path, veil);
    }
}

void ILGraphic::fill(ILDrawingContext &context, const QPainterPath &path)
{
    if (m_fillType == SolidFill) {
        const QColor colour = effectiveSolidColor();
        if (colour.isValid())
            context.painter.fillPath(path, colour);
    } else if (m_fillType == GradientFill) {
        // The gradient covers the interior rectangle along the angle, whatever the shape.
        const QRectF rect = interiorBounds();
        const double radians = qDegreesToRadians(m_gradientAngle);
        const QPointF direction(std::cos(radians), std::sin(radians));
        // half projects the rectangle's half-size onto the direction, so the gradient spans edge
        // to edge. A 100×50 rectangle at 0° runs 50 points each side of the centre along x; at 90°
        // it runs 25 points along y.
        const double half = (std::abs(rect.width() * direction.x()) + std::abs(rect.height() * direction.y())) / 2;
        QLinearGradient gradient(rect.center() - direction * half, rect.center() + direction * half);
        // A missing colour fades to transparent.
        gradient.setColorAt(0, m_beginColor.isValid() ? m_beginColor : QColor(Qt::transparent));
        gradient.setColorAt(1, m_endColor.isValid() ? m_endColor : QColor(Qt::transparent));
        context.painter.fillRect(rect, gradient);
    }
}

void ILGraphic::drawImage(ILDrawingContext &context)
{
    QRectF target = m_bounds;
    // Centred draws the image at its own size, centred: bounds (0, 0, 100, 80) and a 40×20 image
    // give (30, 30, 40, 20). Other scale types draw into the bounds.
    if (m_scaleType == Centred) {
        const QSizeF size = m_image.size();
        target = QRectF(m_bounds.x() + (m_bounds.width() - size.width()) / 2,
                        m_bounds.y() + (m_bounds.height() - size.height()) / 2, size.width(), size.height());
    }
    m_image.draw(context.painter, target);
}

// Does nothing here; it fills the slot in drawGraphic's order between the image and the text.
void ILGraphic::drawContent(ILDrawingContext &) { }

void ILGraphic::drawText(ILDrawingContext &context)
{
    // Lines never show text.
    if (m_strokeType == VerticalLine || m_strokeType == HorizontalLine || m_attributedText.isEmpty())
        return;
    const QRectF interior = interiorBounds();
    // A screen context can supply its own text drawing. Otherwise the text goes to TextLayout at
    // the interior's width, with the context's painter.
    if (context.drawScreenText)
        context.drawScreenText(m_attributedText, interior, context.painter);
    else
        TextLayout::textBounds(m_attributedText, interior, interior.width(), &context.painter);
}

void ILGraphic::drawHyperlink(ILDrawingContext &context)
{
    // Links are added only to PDF output.
    if (!hasHyperlink() || !context.pdf)
        return;
    QString text = m_attributedHyperlink.string();
    // Spaces are escaped because strict parsing rejects them. Text that still fails to parse, or
    // has no scheme, adds no link.
    text.replace(QLatin1Char(' '), QLatin1String("%20"));
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return;
    // The link rectangle is the bounds mapped to device coordinates by the painter's current
    // transform, so nested graphics get their position on the page.
    context.pdf->addLink(context.painter.deviceTransform().mapRect(m_bounds), url);
}

QRectF ILGraphic::paintedBounds() const
{
    QRectF painted = drawingBounds();
    // Laid-out text can reach past the drawing bounds, so its line rectangles are united in.
    // drawGraphics uses this to decide whether to clip.
    if (!m_attributedText.isEmpty() && m_strokeType != VerticalLine && m_strokeType != HorizontalLine) {
        const QRectF interior = interiorBounds();
        painted = painted.united(TextLayout::linesBounds(m_attributedText, interior, interior.width()));
    }
    return painted;
}

void ILGraphic::drawGraphics(ILDrawingContext &context)
{
    if (m_graphics.empty())
        return;
    QPainter &painter = context.painter;
    // Children that paint well inside the graphic are drawn without the clip, which would change nothing
    // there and costs a PDF writer a state change, clip paths included, for every graphic with children
    // (every table row).
    const QRectF inside = QRectF(QPointF(0, 0), m_bounds.size())
                              .adjusted(kUnclippedInset, kUnclippedInset, -kUnclippedInset, -kUnclippedInset);
    // Child bounds are in the parent's own coordinates, hence an inset rectangle starting at the
    // origin. A single child painting outside it turns clipping on for all of them.
    const bool clips = std::any_of(m_graphics.cbegin(), m_graphics.cend(),
                                   [&inside](const Ptr &child) { return !inside.contains(child->paintedBounds()); });
    const QTransform transform = painter.transform();
    if (clips) {
        painter.save();
        // The clip is set before the translation, while m_bounds is still in the parent's
        // coordinates.
        painter.setClipRect(m_bounds, Qt::IntersectClip);
    }
    painter.translate(m_bounds.topLeft());
    for (const Ptr &child : m_graphics) {
        // Hidden children are drawn, veiled, only on screen; bitmaps and PDFs leave them out.
        if (child->isHidden() && !context.isScreen)
            continue;
        child->drawGraphic(context);
    }
    // restore undoes both the clip and the translation. Without a clip, only the saved transform
    // is put back, which avoids a save and restore.
    if (clips)
        painter.restore();
    else
        painter.setTransform(transform);
}

void ILGraphic::stroke(ILDrawingContext &context, const QPainterPath &path)
{
    // An invalid colour or a non-positive width draws nothing.
    if (!m_lineColor.isValid() || m_lineWidth <= 0)
        return;
    QPainter &painter = context.painter;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, shouldStrokeAntialiased());
    // Flat caps keep line ends at their endpoints, and mitre joins keep corners square.
    painter.setPen(QPen(m_lineColor, m_lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(path);
    painter.restore();
}

void ILGraphic::drawEditingFrame(ILDrawingContext &context)
{
    QPainter &painter = context.painter;
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(editingFrameColor(), kEditingFrameWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(editingFrameBezierPath());
    painter.restore();
}

QPainterPath ILGraphic::editingFrameBezierPath() const
{
    QPainterPath path;
    path.addRect(m_bounds);
    return path;
}

QColor ILGraphic::editingFrameColor() const
{
    // A graphic with a hyperlink gets a blue frame; any other gets the light grey.
    if (hasHyperlink())
        return QColor(Qt::blue);
    return QColor::fromRgbF(float(kEditingFrameWhite), float(kEditingFrameWhite), float(kEditingFrameWhite));
}

QImage ILGraphic::bitmapRepresentation()
{
    // Bounds read from a file may be of any size; past this no bitmap is made (and none overflows int).
    if (!(m_bounds.width() < kMaxBitmapSide && m_bounds.height() < kMaxBitmapSide))
        return {};
    // Sizes truncate to whole pixels, one per point: 100.7 × 40.2 gives 100 × 40. Less than one
    // point on either side gives no image.
    const QSize pixels(int(m_bounds.width()), int(m_bounds.height()));
    if (pixels.isEmpty())
        return {};
    QImage image = PointDevice::makeImage(pixels);
    if (image.isNull()) {
        qWarning("Memory allocation error");
        return {};
    }
    QPainter painter(&image);
    // Moves the top-left of the bounds to the image origin.
    painter.translate(-m_bounds.topLeft());
    // This is not a screen context and has no PDF writer, so hidden children are skipped, no
    // editing frame is drawn and text goes through TextLayout.
    ILDrawingContext context { painter, false, nullptr, {} };
    drawGraphic(context);
    painter.end();
    return image;
}

QByteArray ILGraphic::PDFDataForGraphics(const std::vector<Ptr> &graphics, Error *error)
{
    PdfWriter writer;
    for (const Ptr &graphic : graphics) {
        // Each graphic becomes one page exactly the size of its drawing bounds, with their
        // top-left at the page origin.
        const QRectF page = graphic->drawingBounds();
        QPainter *painter = writer.beginPage(page.size());
        if (!painter)
            break; // the writer has failed and says why
        painter->save();
        painter->translate(-page.topLeft());
        ILDrawingContext context { *painter, false, &writer, {} };
        graphic->drawGraphic(context);
        painter->restore();
    }
    // With no graphics, the writer is finished with no pages. Any failure is reported through
    // error.
    return writer.finish(error);
}
