#include "Platform/Text/OneLineText.h"

#include "Platform/Text/PointDevice.h"
#include "Platform/Text/TextLayout.h"
#include "Platform/Text/UnprintableCharacters.h"

#include <QPainter>

#include <algorithm>

namespace {

// What a document needs that one line does not show: paragraphs, frames, attachments.
bool breaksParagraphs(QChar character)
{
    switch (character.unicode()) {
    case u'\n':
    case u'\r':
    case QChar::ParagraphSeparator:
    case QChar::ObjectReplacementCharacter:
    case 0xFDD0: // a frame's beginning and end in a document
    case 0xFDD1:
        return true;
    default:
        return false;
    }
}

bool drawnAsOneLine(const ParagraphStyle &style)
{
    // A document gives a positive tail indent no margin, as the layout width is not known there.
    return style.alignment != ParagraphStyle::Justified && style.firstLineHeadIndent == 0 && style.headIndent == 0
           && style.tailIndent >= 0 && style.paragraphSpacingBefore == 0 && style.paragraphSpacing == 0;
}

// The run's font over the documents' default font, as a document resolves it.
QFont fontOf(const TextAttributes &attributes)
{
    QFont font(TextAttributes::kDefaultFontFamily);
    font.setPointSizeF(TextAttributes::kDefaultFontSize);
    if (!attributes.fontFamily.isEmpty())
        font.setFamilies({ attributes.fontFamily });
    if (attributes.fontSize > 0)
        font.setPointSizeF(attributes.fontSize);
    if (attributes.bold)
        font.setWeight(QFont::Bold);
    font.setItalic(attributes.italic);
    font.setUnderline(attributes.underline);
    return font;
}

// A paragraph's direction as a document finds it: its first strong character decides.
Qt::LayoutDirection directionOf(const QString &text)
{
    for (const QChar character : text) {
        switch (character.direction()) {
        case QChar::DirL: return Qt::LeftToRight;
        case QChar::DirR:
        case QChar::DirAL: return Qt::RightToLeft;
        default: break;
        }
    }
    return Qt::LeftToRight;
}

// The paragraph's alignment turned to the side of the page it puts the line on, as a document does.
Qt::Alignment visualAlignment(ParagraphStyle::Alignment alignment, Qt::LayoutDirection direction)
{
    switch (alignment) {
    case ParagraphStyle::Left: return Qt::AlignLeft | Qt::AlignAbsolute;
    case ParagraphStyle::Right: return Qt::AlignRight | Qt::AlignAbsolute;
    case ParagraphStyle::Center: return Qt::AlignHCenter;
    case ParagraphStyle::Justified:
    case ParagraphStyle::Natural: break;
    }
    return (direction == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute;
}

} // namespace

OneLineText::OneLineText(const QString &text, const QFont &font)
    : m_layout(text, font, PointDevice::device())
{
}

std::unique_ptr<OneLineText> OneLineText::make(const AttributedString &text, double maxWidth)
{
    if (text.isEmpty())
        return nullptr;
    int runLength = 0;
    const TextAttributes &attributes = text.attributesAt(0, nullptr, &runLength);
    if (runLength != text.length() || attributes.attachment || !attributes.link.isEmpty()
        || !drawnAsOneLine(attributes.paragraphStyle))
        return nullptr;
    const QString &string = text.string();
    if (std::any_of(string.cbegin(), string.cend(), breaksParagraphs))
        return nullptr;

    std::unique_ptr<OneLineText> result(new OneLineText(string, fontOf(attributes)));
    QTextLayout &layout = result->m_layout;
    const Qt::LayoutDirection direction = directionOf(string);
    QTextOption option(visualAlignment(attributes.paragraphStyle.alignment, direction));
    option.setTextDirection(direction);
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    // Measured first and drawn later, often more than once: the shaped glyphs are kept.
    layout.setCacheEnabled(true);
    const double width = std::clamp(maxWidth, 0.0, TextLayout::kContainerHeight);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    line.setLineWidth(width);
    // A document's lines include the font's leading: a fallback font's may be other than none.
    line.setLeadingIncluded(true);
    line.setPosition(QPointF(0, 0));
    const bool more = layout.createLine().isValid();
    layout.endLayout();
    if (more || line.naturalTextWidth() > width)
        return nullptr;
    result->m_colour = attributes.foregroundColor.isValid() ? attributes.foregroundColor : QColor(Qt::black);
    result->m_naturalWidth = line.naturalTextWidth();
    result->m_height = line.height();
    return result;
}

bool OneLineText::fitTo(double maxWidth)
{
    const double width = std::clamp(maxWidth, 0.0, TextLayout::kContainerHeight);
    if (m_naturalWidth > width)
        return false;
    // The line holds the whole text and fits: Qt only takes the new width, which the alignment uses.
    m_layout.lineAt(0).setLineWidth(width);
    return true;
}

void OneLineText::draw(QPainter &painter, const QPointF &topLeft) const
{
    painter.setPen(m_colour);
    m_layout.draw(&painter, topLeft);
    UnprintableCharacters::noteDrawn(m_layout.text(), m_layout.font());
}
