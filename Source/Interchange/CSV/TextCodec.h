// Text in a named encoding ("UTF-8", "UTF-16LE", "windows-1252", ...) to and from Unicode, through
// ICU's converters. The decoder works piece by piece, recognises and strips the byte-order marks of
// UTF-8 and UTF-16 (which then win over the named encoding), and tells where undecodable bytes stood.
// One decoder per input; not safe for use from two threads at once.
#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

struct UConverter;

class TextDecoder
{
public:
    explicit TextDecoder(QByteArray encoding = "UTF-8");
    ~TextDecoder();
    TextDecoder(const TextDecoder &) = delete;
    TextDecoder &operator=(const TextDecoder &) = delete;

    // False when ICU knows no encoding of that name.
    bool isValid() const;
    // The encoding in force: the named one, or the one a byte-order mark announced.
    const QByteArray &encoding() const { return m_encoding; }

    // The text of the next bytes; `flush` with the last ones (an incomplete sequence at the end is then
    // undecodable). Each undecodable sequence becomes U+FFFD, and its position in the returned text is
    // appended to *errorPositions.
    QString decode(QByteArrayView bytes, bool flush, QList<qsizetype> *errorPositions);

private:
    bool open(const QByteArray &encoding);

    QByteArray m_encoding;
    UConverter *m_converter = nullptr;
    QByteArray m_head; // the first bytes, held until the byte-order mark is known
    bool m_headChecked = false;
};

namespace TextEncoder {
// The bytes of the text in the encoding; nothing when the encoding is unknown or cannot hold every
// character of the text (*unencodable then holds the first such character's position, or -1).
std::optional<QByteArray> encode(QStringView text, const QByteArray &encoding, qsizetype *unencodable = nullptr);
bool isKnownEncoding(const QByteArray &encoding);
} // namespace TextEncoder
