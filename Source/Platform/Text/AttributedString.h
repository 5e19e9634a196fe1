// Our canonical rich text: characters with runs of attributes (font, size, traits, colour, paragraph
// style, link) and attachments at U+FFFC that carry a named file. A value type; safe to copy between
// threads, not to share one instance between threads while it changes.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QImage;
class QTextDocument;

// A named file carried by an attachment character. Shared, immutable once made.
struct FileWrapper {
    QString fileName;
    QByteArray contents;
    bool operator==(const FileWrapper &other) const = default;
};

struct ParagraphStyle {
    // The text alignment values of stored layouts.
    enum Alignment { Left = 0, Right = 1, Center = 2, Justified = 3, Natural = 4 };

    Alignment alignment = Natural;
    double firstLineHeadIndent = 0; // points
    double headIndent = 0;
    double tailIndent = 0;
    double paragraphSpacingBefore = 0;
    double paragraphSpacing = 0; // after the paragraph
    bool operator==(const ParagraphStyle &other) const = default;
};

struct TextAttributes {
    // Platform font names ("Helvetica", "Times", "Courier", …); substituted when drawn (FontSubstitution).
    QString fontFamily;
    double fontSize = 0; // points; 0 means the default size
    bool bold = false;
    bool italic = false;
    bool underline = false;
    QColor foregroundColor; // invalid: the default (black)
    ParagraphStyle paragraphStyle;
    QString link;
    std::shared_ptr<const FileWrapper> attachment;

    static constexpr double kDefaultFontSize = 12.0;
    static const QString kDefaultFontFamily; // "Helvetica"

    bool operator==(const TextAttributes &other) const;
};

class AttributedString
{
public:
    static constexpr char16_t kAttachmentCharacter = u'\uFFFC';

    struct Run {
        int start;
        int length;
        TextAttributes attributes;
    };

    AttributedString() = default;
    explicit AttributedString(const QString &text, const TextAttributes &attributes = {});

    const QString &string() const { return m_text; }
    int length() const { return int(m_text.size()); }
    bool isEmpty() const { return m_text.isEmpty(); }

    // The attributes at `index` (0 <= index < length); the run's extent through the optional pointers.
    const TextAttributes &attributesAt(int index, int *runStart = nullptr, int *runLength = nullptr) const;
    std::vector<Run> runs() const;

    void append(const QString &text, const TextAttributes &attributes);
    void append(const AttributedString &other);
    // Replaces the characters in [start, start + length) by `text`, which takes the attributes of the
    // first replaced character (or of the character before, when nothing is replaced).
    void replaceCharacters(int start, int length, const QString &text);
    void setAttributes(int start, int length, const TextAttributes &attributes);
    // Changes the attributes of every run within [start, start + length) through `change`.
    void modifyAttributes(int start, int length, const std::function<void(TextAttributes &)> &change);
    AttributedString mid(int start, int length) const;

    // One attachment character carrying the image as a PNG file ("image.png"); empty for a null image.
    static AttributedString attributedStringWithImage(const QImage &image);

    // Attachment characters and the files they carry, in text order.
    std::vector<std::pair<int, std::shared_ptr<const FileWrapper>>> attachments() const;

    // Conversion for layout and editing. Attachments become object-replacement characters whose
    // character format carries the file (kAttachmentNameProperty, kAttachmentDataProperty).
    // The document's content is replaced; one made just for this (New) needs no clearing first.
    enum class DocumentState { InUse, New };
    void writeTo(QTextDocument &document, DocumentState state = DocumentState::InUse) const;
    static AttributedString fromTextDocument(const QTextDocument &document);

    static constexpr int kAttachmentNameProperty = 0x100000 + 1; // QTextFormat::UserProperty + 1
    static constexpr int kAttachmentDataProperty = 0x100000 + 2;

    bool operator==(const AttributedString &other) const;
    bool operator!=(const AttributedString &other) const { return !(*this == other); }
    // Equal texts (as == judges them) hash equally.
    size_t hash(size_t seed) const;

private:
    struct Span {
        int length;
        TextAttributes attributes;
    };
    // Splits the span list so that a span boundary falls at `index`; returns the span index there.
    size_t splitAt(int index);
    void coalesce();

    QString m_text;
    std::vector<Span> m_spans; // lengths add up to m_text.size(); no empty spans
};

inline size_t qHash(const AttributedString &text, size_t seed = 0)
{
    return text.hash(seed);
}
