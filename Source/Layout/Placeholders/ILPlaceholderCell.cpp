/*
 * Draws a placeholder token inside text and measures it for layout. The constructor takes the
 * placeholder's localised title once, and setTextAttributes restyles that title with the
 * attributes of the surrounding text. cellSize and cellBaselineOffset measure the styled title.
 * draw paints a pill filled and stroked in colours picked by colour kind, enabled flag and
 * selection, then paints the interior: a braces image for a user's own script, otherwise the
 * centred title, elided if it does not fit. A token counts as selected when it is highlighted or
 * its state flag is set, and draw sets that flag during a call for tokens inside selected text.
 */
#include "Layout/Placeholders/ILPlaceholderCell.h"

#include "Platform/Text/FontSubstitution.h"
#include "Platform/Text/PointDevice.h"
#include "Platform/Text/TextLayout.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

namespace {

// Fill and stroke, each normal and selected, per colour kind (calibrated RGB).
struct TokenColours
{
    QColor fill;
    QColor selectedFill;
    QColor stroke;
    QColor selectedStroke;
};

// Rows are indexed by the ColourKind value 0, 1 or 2, so their order must follow the enum;
// colourKind bounds every kind into that range.
const TokenColours &coloursFor(ILPlaceholderCell::ColourKind kind)
{
    static const TokenColours colours[] = {
        { QColor::fromRgbF(0.871f, 0.906f, 0.973f), QColor::fromRgbF(0.349f, 0.545f, 0.925f),
          QColor::fromRgbF(0.643f, 0.741f, 0.925f), QColor::fromRgbF(0.349f, 0.545f, 0.925f) },
        { QColor::fromRgbF(0.911f, 0.711f, 0.718f), QColor::fromRgbF(0.761f, 0.561f, 0.588f),
          QColor::fromRgbF(0.761f, 0.561f, 0.588f), QColor::fromRgbF(0.761f, 0.561f, 0.588f) },
        { QColor::fromRgbF(0.911f, 0.711f, 0.718f), QColor::fromRgbF(0.711f, 0.511f, 0.518f),
          QColor::fromRgbF(0.701f, 0.501f, 0.508f), QColor::fromRgbF(0.701f, 0.501f, 0.508f) },
    };
    return colours[kind];
}

// Only a script the user wrote, not a built-in one, is drawn as the braces symbol instead of its
// title.
bool isUserScript(const ILPlaceholder &placeholder)
{
    return placeholder.type() == ILPlaceholder::ScriptType && !placeholder.builtInScript();
}

// Falls back to the default family and size when the attributes leave them empty or not positive,
// so a title without styling is still measured and elided with a real font.
QFont fontOf(const TextAttributes &attributes)
{
    return FontSubstitution::font(attributes.fontFamily.isEmpty() ? TextAttributes::kDefaultFontFamily
                                                                  : attributes.fontFamily,
                                  attributes.fontSize > 0 ? attributes.fontSize : TextAttributes::kDefaultFontSize,
                                  attributes.bold, attributes.italic);
}

} // namespace

ILPlaceholderCell::ILPlaceholderCell(std::shared_ptr<ILPlaceholder> placeholder)
    : m_placeholder(std::move(placeholder))
    , m_stringValue(m_placeholder ? m_placeholder->localizedTitle() : QString())
    , m_attributedStringValue(m_stringValue)
{ }

// Built-in scripts share the key-path colours; otherwise the placeholder type's number is used as
// the kind, bounded to 0..2, so a type of 5 gives ScriptColours and -1 gives KeyPathColours.
ILPlaceholderCell::ColourKind ILPlaceholderCell::colourKind(const ILPlaceholder &placeholder)
{
    if (placeholder.type() == ILPlaceholder::ScriptType && placeholder.builtInScript())
        return KeyPathColours;
    return ColourKind(qBound(0, int(placeholder.type()), int(ScriptColours)));
}

QColor ILPlaceholderCell::fillColor() const
{
    // A disabled token is filled plain red whatever its kind or selection, while its stroke still
    // follows the kind.
    if (!m_enabled)
        return QColor::fromRgbF(1, 0, 0);
    const TokenColours &colours = coloursFor(m_placeholder ? colourKind(*m_placeholder) : KeyPathColours);
    return isSelected() ? colours.selectedFill : colours.fill;
}

QColor ILPlaceholderCell::strokeColor() const
{
    const TokenColours &colours = coloursFor(m_placeholder ? colourKind(*m_placeholder) : KeyPathColours);
    return isSelected() ? colours.selectedStroke : colours.stroke;
}

// Only the text styling is taken over: attachment and link are cleared, so the title carries
// neither the token's attachment nor a link of the text around it.
void ILPlaceholderCell::setTextAttributes(const TextAttributes &attributes)
{
    TextAttributes own = attributes;
    own.attachment.reset();
    own.link.clear();
    m_attributedStringValue = AttributedString(m_stringValue, own);
}

QSizeF ILPlaceholderCell::cellSize() const
{
    return TextLayout::usedSize(m_attributedStringValue, TextLayout::kContainerHeight);
}

QPointF ILPlaceholderCell::cellBaselineOffset() const
{
    if (m_attributedStringValue.isEmpty())
        return { 0, 0 };
    // Shifts the token down by the descent of the first character's font, so its bottom sits on
    // the descender line: a descent of 3 gives (0, -3).
    return { 0, -QFontMetricsF(fontOf(m_attributedStringValue.attributesAt(0)), PointDevice::device()).descent() };
}

void ILPlaceholderCell::draw(QPainter &painter, const QRectF &frame, bool inSelection)
{
    const bool previousState = m_state;
    if (inSelection)
        m_state = true;
    // Inset by half a point so the 1-point stroke, which is centred on the path, stays inside the
    // frame.
    drawBackground(painter, frame.adjusted(0.5, 0.5, -0.5, -0.5));
    drawInterior(painter, frame);
    m_state = inSelection ? false : previousState;
}

void ILPlaceholderCell::drawBackground(QPainter &painter, const QRectF &frame) const
{
    // Half the height as both radii makes the ends fully round: an 18-point-high frame gets radius
    // 9.
    const double radius = frame.height() / 2;
    QPainterPath pill;
    pill.addRoundedRect(frame, radius, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(pill, fillColor());
    painter.setPen(QPen(strokeColor(), 1));
    painter.drawPath(pill);
    painter.restore();
}

void ILPlaceholderCell::drawInterior(QPainter &painter, const QRectF &frame) const
{
    if (m_placeholder && isUserScript(*m_placeholder)) {
        const QImage &image = scriptImage();
        if (image.width() == 0 || image.height() == 0 || frame.height() <= 0)
            return;
        // Scaled to the frame height at the image's aspect ratio and centred horizontally: a 24 by
        // 16 image in a 12-point-high frame becomes 18 wide.
        const double width = image.width() * frame.height() / image.height();
        const QRectF target(frame.center().x() - width / 2, frame.y(), width, frame.height());
        painter.save();
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image);
        painter.restore();
        return;
    }
    // The title may use 4 points past the frame's right edge before it is elided, and the elided
    // text keeps only the first character's attributes.
    const double room = frame.width() + 4;
    AttributedString title = m_attributedStringValue;
    if (!title.isEmpty() && TextLayout::usedSize(title, TextLayout::kContainerHeight).width() > room) {
        const TextAttributes attributes = title.attributesAt(0);
        const QFontMetricsF metrics(fontOf(attributes), PointDevice::device());
        title = AttributedString(metrics.elidedText(m_stringValue, Qt::ElideRight, room), attributes);
    }
    title.modifyAttributes(0, title.length(), [](TextAttributes &attributes) {
        attributes.paragraphStyle.alignment = ParagraphStyle::Center;
    });
    // Lays out the centred title in that widened rectangle and paints it through the painter.
    TextLayout::textBounds(title, QRectF(frame.topLeft(), QSizeF(room, frame.height())), room, &painter);
}

const QImage &ILPlaceholderCell::scriptImage()
{
    // Drawn once: a pair of braces, the sign of code.
    static const QImage image = [] {
        // A fixed 24 by 16 canvas; drawInterior scales it to each token's height.
        QImage braces = PointDevice::makeImage(QSize(24, 16));
        QPainter painter(&braces);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::TextAntialiasing);
        painter.setPen(QColor::fromRgbF(0.25f, 0.25f, 0.25f));
        painter.setFont(FontSubstitution::font(TextAttributes::kDefaultFontFamily, 12, true));
        painter.drawText(QRectF(0, 0, 24, 16), Qt::AlignCenter, QStringLiteral("{ }"));
        return braces;
    }();
    return image;
}
