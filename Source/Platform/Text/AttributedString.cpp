/*
 * Keeps text as one QString plus spans, each a length and a TextAttributes, laid end to end so
 * their lengths add up to the text's length. Edits split spans at the edges of a range and replace
 * or change the spans between. coalesce then drops empty spans and merges neighbours whose
 * attributes are equal, so the shown edits keep one span list for a given text and attributes,
 * which operator== and hash compare. writeTo and fromTextDocument convert to and from a
 * QTextDocument, mapping attributes to character formats and paragraph styles to block formats.
 */
#include "Platform/Text/AttributedString.h"

#include "Platform/Core/Assert.h"

#include <QBuffer>
#include <QHashFunctions>
#include <QImage>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

const QString TextAttributes::kDefaultFontFamily = QStringLiteral("Helvetica");

// Two invalid colours are equal whatever else they hold. Attachments are equal when they are the
// same pointer or both present with equal contents; one null and one set differ.
bool TextAttributes::operator==(const TextAttributes &other) const
{
    // Colours compare as 8-bit RGBA: that is what rich text stores.
    const bool sameColour = foregroundColor.isValid() == other.foregroundColor.isValid()
        && (!foregroundColor.isValid() || foregroundColor.rgba() == other.foregroundColor.rgba());
    const bool sameAttachment = attachment == other.attachment
        || (attachment && other.attachment && *attachment == *other.attachment);
    return fontFamily == other.fontFamily && fontSize == other.fontSize && bold == other.bold
        && italic == other.italic && underline == other.underline && sameColour
        && paragraphStyle == other.paragraphStyle && link == other.link && sameAttachment;
}

AttributedString::AttributedString(const QString &text, const TextAttributes &attributes)
{
    append(text, attributes);
}

// Walks the spans summing their lengths. With spans of 3 and 4, index 5 falls in the second span,
// so runStart is 3 and runLength is 4. Either out pointer may be null.
const TextAttributes &AttributedString::attributesAt(int index, int *runStart, int *runLength) const
{
    AMBREL_ASSERT(index >= 0 && index < length(), "attribute index out of range");
    int start = 0;
    for (const Span &span : m_spans) {
        if (index < start + span.length) {
            if (runStart)
                *runStart = start;
            if (runLength)
                *runLength = span.length;
            return span.attributes;
        }
        start += span.length;
    }
    AMBREL_ASSERT(false, "attribute spans do not cover the text");
}

std::vector<AttributedString::Run> AttributedString::runs() const
{
    std::vector<Run> result;
    int start = 0;
    for (const Span &span : m_spans) {
        result.push_back({start, span.length, span.attributes});
        start += span.length;
    }
    return result;
}

void AttributedString::append(const QString &text, const TextAttributes &attributes)
{
    // Empty text adds no span, so no zero-length span is created here.
    if (text.isEmpty())
        return;
    m_text += text;
    // Text whose attributes equal the last span's lengthens that span instead of adding one,
    // keeping neighbours merged.
    if (!m_spans.empty() && m_spans.back().attributes == attributes)
        m_spans.back().length += int(text.size());
    else
        m_spans.push_back({int(text.size()), attributes});
}

// Going through append span by span merges the other string's first span into this one's last when
// their attributes match.
void AttributedString::append(const AttributedString &other)
{
    int start = 0;
    for (const Span &span : other.m_spans) {
        append(other.m_text.mid(start, span.length), span.attributes);
        start += span.length;
    }
}

// Returns the index of the first span that starts at index, splitting the span that straddles it.
// With spans [5, 5], splitAt(7) turns the second into [2], inserts [3] after it and returns 2. An
// index equal to the length returns the span count.
size_t AttributedString::splitAt(int index)
{
    int start = 0;
    for (size_t i = 0; i < m_spans.size(); ++i) {
        if (index == start)
            return i;
        if (index < start + m_spans[i].length) {
            Span tail{start + m_spans[i].length - index, m_spans[i].attributes};
            m_spans[i].length = index - start;
            m_spans.insert(m_spans.begin() + qsizetype(i) + 1, tail);
            return i + 1;
        }
        start += m_spans[i].length;
    }
    return m_spans.size();
}

// Rebuilds the list without zero-length spans, which splits and empty replacements can leave, and
// merges equal neighbours.
void AttributedString::coalesce()
{
    std::vector<Span> merged;
    for (Span &span : m_spans) {
        if (span.length == 0)
            continue;
        if (!merged.empty() && merged.back().attributes == span.attributes)
            merged.back().length += span.length;
        else
            merged.push_back(std::move(span));
    }
    m_spans = std::move(merged);
}

void AttributedString::replaceCharacters(int start, int count, const QString &text)
{
    AMBREL_ASSERT(start >= 0 && count >= 0 && start + count <= length(), "replacement range out of bounds");
    // Replaced text takes the first replaced character's attributes. An insertion takes the
    // previous character's attributes, or the first character's at position 0; in empty text it
    // gets the defaults.
    TextAttributes attributes;
    if (count > 0)
        attributes = attributesAt(start);
    else if (start > 0)
        attributes = attributesAt(start - 1);
    else if (!isEmpty())
        attributes = attributesAt(0);
    // Splitting at the start first keeps `first` valid, because the second split only inserts at
    // or after it.
    const size_t first = splitAt(start);
    const size_t last = splitAt(start + count);
    // Spans first..last-1 cover exactly the replaced characters; they become one span as long as
    // the new text, and coalesce removes it if that length is 0.
    m_spans.erase(m_spans.begin() + qsizetype(first), m_spans.begin() + qsizetype(last));
    m_spans.insert(m_spans.begin() + qsizetype(first), Span{int(text.size()), attributes});
    m_text.replace(start, count, text);
    coalesce();
}

void AttributedString::setAttributes(int start, int count, const TextAttributes &attributes)
{
    modifyAttributes(start, count, [&attributes](TextAttributes &target) { target = attributes; });
}

void AttributedString::modifyAttributes(int start, int count,
                                        const std::function<void(TextAttributes &)> &change)
{
    AMBREL_ASSERT(start >= 0 && count >= 0 && start + count <= length(), "attribute range out of bounds");
    // An empty range changes nothing and skips the splits.
    if (count == 0)
        return;
    const size_t first = splitAt(start);
    const size_t last = splitAt(start + count);
    // change runs once per span in the range, not once per character.
    for (size_t i = first; i < last; ++i)
        change(m_spans[i].attributes);
    coalesce();
}

AttributedString AttributedString::attributedStringWithImage(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    // A null image or a failed PNG encoding gives an empty string.
    if (image.isNull() || !buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG"))
        return {};
    TextAttributes attributes;
    attributes.attachment = std::make_shared<const FileWrapper>(FileWrapper { QStringLiteral("image.png"), png });
    return AttributedString(QString(QChar(kAttachmentCharacter)), attributes);
}

AttributedString AttributedString::mid(int start, int count) const
{
    AMBREL_ASSERT(start >= 0 && count >= 0 && start + count <= length(), "substring range out of bounds");
    AttributedString result;
    int position = 0;
    for (const Span &span : m_spans) {
        // Each span is clipped to the requested range. With spans [3, 4], mid(2, 3) takes
        // character 2 from the first span and characters 3 and 4 from the second.
        const int from = std::max(start, position);
        const int to = std::min(start + count, position + span.length);
        if (from < to)
            result.append(m_text.mid(from, to - from), span.attributes);
        position += span.length;
    }
    return result;
}

std::vector<std::pair<int, std::shared_ptr<const FileWrapper>>> AttributedString::attachments() const
{
    std::vector<std::pair<int, std::shared_ptr<const FileWrapper>>> result;
    int start = 0;
    for (const Span &span : m_spans) {
        // Only attachment characters inside spans that carry an attachment are reported, each with
        // its index; several in one span share that span's file.
        if (span.attributes.attachment) {
            for (int i = start; i < start + span.length; ++i) {
                if (m_text.at(i) == QChar(kAttachmentCharacter))
                    result.emplace_back(i, span.attributes.attachment);
            }
        }
        start += span.length;
    }
    return result;
}

bool AttributedString::operator==(const AttributedString &other) const
{
    if (m_text != other.m_text || m_spans.size() != other.m_spans.size())
        return false;
    for (size_t i = 0; i < m_spans.size(); ++i) {
        if (m_spans[i].length != other.m_spans[i].length || !(m_spans[i].attributes == other.m_spans[i].attributes))
            return false;
    }
    return true;
}

size_t AttributedString::hash(size_t seed) const
{
    seed = qHash(m_text, seed);
    // Span lengths are hashed with the attributes because == also compares run boundaries.
    for (const Span &span : m_spans) {
        const TextAttributes &a = span.attributes;
        const ParagraphStyle &p = a.paragraphStyle;
        // Colours as == compares them; attachments by name, which equal files share.
        seed = qHashMulti(seed, span.length, a.fontFamily, a.fontSize, a.bold, a.italic, a.underline,
                          a.foregroundColor.isValid() ? a.foregroundColor.rgba() : 0u, a.link,
                          a.attachment ? a.attachment->fileName : QString(), int(p.alignment), p.firstLineHeadIndent,
                          p.headIndent, p.tailIndent, p.paragraphSpacingBefore, p.paragraphSpacing);
    }
    return seed;
}

namespace {

// Only attributes that are set go into the format, so unset ones fall back to the document default
// that writeTo installs.
QTextCharFormat charFormat(const TextAttributes &attributes)
{
    QTextCharFormat format;
    if (!attributes.fontFamily.isEmpty())
        format.setFontFamilies(QStringList{attributes.fontFamily});
    if (attributes.fontSize > 0)
        format.setFontPointSize(attributes.fontSize);
    if (attributes.bold)
        format.setFontWeight(QFont::Bold);
    if (attributes.italic)
        format.setFontItalic(true);
    if (attributes.underline)
        format.setFontUnderline(true);
    if (attributes.foregroundColor.isValid())
        format.setForeground(attributes.foregroundColor);
    if (!attributes.link.isEmpty()) {
        format.setAnchor(true);
        format.setAnchorHref(attributes.link);
    }
    if (attributes.attachment) {
        format.setProperty(AttributedString::kAttachmentNameProperty, attributes.attachment->fileName);
        format.setProperty(AttributedString::kAttachmentDataProperty, attributes.attachment->contents);
    }
    return format;
}

TextAttributes attributesOf(const QTextCharFormat &format, const QTextBlockFormat &block)
{
    TextAttributes attributes;
    const QStringList families = format.fontFamilies().toStringList();
    if (!families.isEmpty())
        attributes.fontFamily = families.first();
    attributes.fontSize = format.fontPointSize();
    // Bold needs an explicit weight property of at least Bold; a format without one reads as not
    // bold.
    attributes.bold = format.hasProperty(QTextFormat::FontWeight) && format.fontWeight() >= QFont::Bold;
    attributes.italic = format.fontItalic();
    attributes.underline = format.fontUnderline();
    if (format.hasProperty(QTextFormat::ForegroundBrush))
        attributes.foregroundColor = format.foreground().color();
    if (format.isAnchor())
        attributes.link = format.anchorHref();
    if (format.hasProperty(AttributedString::kAttachmentNameProperty)) {
        attributes.attachment = std::make_shared<const FileWrapper>(
            FileWrapper{format.stringProperty(AttributedString::kAttachmentNameProperty),
                        format.property(AttributedString::kAttachmentDataProperty).toByteArray()});
    }
    ParagraphStyle &style = attributes.paragraphStyle;
    // Only the horizontal bits count. Justify is tested first, and Left or Right count only with
    // AlignAbsolute, so AlignLeading, which blockFormat writes for Natural, reads back as Natural.
    const Qt::Alignment alignment = block.alignment() & Qt::AlignHorizontal_Mask;
    if (alignment & Qt::AlignJustify)
        style.alignment = ParagraphStyle::Justified;
    else if (alignment & Qt::AlignHCenter)
        style.alignment = ParagraphStyle::Center;
    else if ((alignment & Qt::AlignRight) && (alignment & Qt::AlignAbsolute))
        style.alignment = ParagraphStyle::Right;
    else if ((alignment & Qt::AlignLeft) && (alignment & Qt::AlignAbsolute))
        style.alignment = ParagraphStyle::Left;
    else
        style.alignment = ParagraphStyle::Natural;
    style.headIndent = block.leftMargin();
    // Qt's text indent is measured from the left margin. A right margin of 10 is stored as a tail
    // indent of -10.
    style.firstLineHeadIndent = block.leftMargin() + block.textIndent();
    style.tailIndent = -block.rightMargin();
    style.paragraphSpacingBefore = block.topMargin();
    style.paragraphSpacing = block.bottomMargin();
    return attributes;
}

QTextBlockFormat blockFormat(const ParagraphStyle &style)
{
    QTextBlockFormat format;
    switch (style.alignment) {
    case ParagraphStyle::Left: format.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute); break;
    case ParagraphStyle::Right: format.setAlignment(Qt::AlignRight | Qt::AlignAbsolute); break;
    case ParagraphStyle::Center: format.setAlignment(Qt::AlignHCenter); break;
    case ParagraphStyle::Justified: format.setAlignment(Qt::AlignJustify); break;
    case ParagraphStyle::Natural: format.setAlignment(Qt::AlignLeading); break;
    }
    format.setLeftMargin(style.headIndent);
    // The inverse of the reading above: a first-line indent of 30 with a head indent of 20 gives a
    // text indent of 10.
    format.setTextIndent(style.firstLineHeadIndent - style.headIndent);
    // A positive tail indent counts from the leading edge; the layout width is not known here.
    format.setRightMargin(style.tailIndent < 0 ? -style.tailIndent : 0);
    format.setTopMargin(style.paragraphSpacingBefore);
    format.setBottomMargin(style.paragraphSpacing);
    return format;
}

} // namespace

void AttributedString::writeTo(QTextDocument &document, DocumentState state) const
{
    // Only a document in use is cleared; any other state is written into as it is.
    if (state == DocumentState::InUse)
        document.clear();
    document.setDocumentMargin(0);
    QFont font(TextAttributes::kDefaultFontFamily);
    font.setPointSizeF(TextAttributes::kDefaultFontSize);
    // Setting it lays the document out again, even when it is the font it has.
    if (document.defaultFont() != font)
        document.setDefaultFont(font);
    QTextCursor cursor(&document);
    // One edit: the document is laid out once when it is complete, not after every span and block.
    cursor.beginEditBlock();
    int start = 0;
    for (const Span &span : m_spans) {
        QString text = m_text.mid(start, span.length);
        // Paragraph separators become newlines, which insertText turns into new blocks.
        text.replace(QChar(u'\u2029'), QChar(u'\n'));
        cursor.insertText(text, charFormat(span.attributes));
        start += span.length;
    }
    // Paragraph styles are per character here and per block there: the first character decides. Blocks
    // and spans both run in text order, so one walk over the spans serves every block.
    size_t span = 0;
    int spanStart = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const int position = block.position();
        // Advances to the span holding the block's first character. With spans [4, 6] and a block
        // at position 5, the first span ends at 4 and is skipped.
        while (span < m_spans.size() && spanStart + m_spans[span].length <= position)
            spanStart += m_spans[span++].length;
        // A block past the last span, such as the one after a trailing newline, keeps its default
        // format.
        if (span == m_spans.size())
            break;
        QTextCursor blockCursor(block);
        blockCursor.setBlockFormat(blockFormat(m_spans[span].attributes.paragraphStyle));
    }
    cursor.endEditBlock();
}

AttributedString AttributedString::fromTextDocument(const QTextDocument &document)
{
    AttributedString result;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // An empty block has no fragments, so its own character format supplies the attributes of
        // the newline that follows it.
        TextAttributes last = attributesOf(block.charFormat(), block.blockFormat());
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            last = attributesOf(fragment.charFormat(), block.blockFormat());
            result.append(fragment.text(), last);
        }
        if (block.next().isValid()) {
            // The newline between blocks takes the last fragment's attributes without any
            // attachment.
            last.attachment.reset();
            result.append(QStringLiteral("\n"), last);
        }
    }
    return result;
}
