// Writes an XML document element by element through libxml2's text writer, pretty printed, UTF-8, to a
// device, without building a tree. Every byte written is also fed to a parser, so that what reached the
// device is known to be well-formed when `finish` answers true. Values are written only when present
// (the interchange file's rule); characters that XML 1.0 forbids are removed. The calls are recorded on
// the caller's thread and carried out in order on two others (libxml2's writer, then the device and the
// parser), so writing a large file costs its caller little more than making the values. One writer per
// document, called from one thread; the device is used by the writer's threads until `finish` returns
// or the writer is destroyed.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/Foundation/Decimal.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>

class QIODevice;

class XMLStreamWriter
{
public:
    explicit XMLStreamWriter(QIODevice &device);
    ~XMLStreamWriter();
    XMLStreamWriter(const XMLStreamWriter &) = delete;
    XMLStreamWriter &operator=(const XMLStreamWriter &) = delete;

    void startElement(const char *name);
    void endElement();
    // An attribute of the element just started; nothing for a null value.
    void attribute(const char *name, const QString &value);
    // "true" when the value is true; nothing otherwise.
    void boolAttribute(const char *name, bool value);
    // Text content of the open element.
    void text(const QString &text);

    // A child element with the value as its text; nothing for a null string, no number or no date. An
    // empty string is an empty element.
    void string(const char *name, const QString &value);
    void integer(const char *name, std::optional<qint64> value);
    void decimal(const char *name, const std::optional<Decimal> &value);
    void date(const char *name, const QDateTime &value);
    // A child "true" when the value is true; nothing otherwise.
    void boolean(const char *name, bool value);
    // A child holding only the attribute "ref"; nothing for an empty id.
    void reference(const char *name, const QString &id);

    // Ends the document, waits until every byte is on the device and checks it; false and *error when
    // any write failed or the bytes written do not parse.
    bool finish(Error *error);

    // The text without the characters XML 1.0 does not allow (controls but tab, line feed and carriage
    // return; unpaired surrogates; U+FFFE and U+FFFF).
    static QString cleaned(const QString &text);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
