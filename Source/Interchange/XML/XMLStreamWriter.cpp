#include "Interchange/XML/XMLStreamWriter.h"

#include "Interchange/ISODateFormatter.h"

#include <QIODevice>

#include <libxml/parser.h>
#include <libxml/xmlwriter.h>

struct XMLStreamWriter::Private
{
    QIODevice &device;
    xmlTextWriterPtr writer = nullptr;
    xmlParserCtxtPtr checker = nullptr;
    QString failure;
    ISODateFormatter dates{QTimeZone::utc()};

    explicit Private(QIODevice &target)
        : device(target)
    { }

    void fail(const QString &reason)
    {
        if (failure.isEmpty())
            failure = reason;
    }

    static int write(void *context, const char *buffer, int length)
    {
        auto *self = static_cast<Private *>(context);
        if (self->device.write(buffer, length) != length) {
            self->fail(self->device.errorString());
            return -1;
        }
        if (self->checker && xmlParseChunk(self->checker, buffer, length, 0) != 0)
            self->failCheck();
        return length;
    }

    static int close(void *)
    {
        return 0;
    }

    void failCheck()
    {
        const xmlError *error = xmlCtxtGetLastError(checker);
        fail(QStringLiteral("the written XML does not parse (line %1: %2)")
                 .arg(error ? error->line : 0)
                 .arg(error && error->message ? QString::fromUtf8(error->message).trimmed() : QString()));
        xmlFreeParserCtxt(checker);
        checker = nullptr;
    }

    // libxml2 answers -1 for a failed write.
    void check(int result)
    {
        if (result < 0)
            fail(QStringLiteral("the XML writer failed"));
    }
};

XMLStreamWriter::XMLStreamWriter(QIODevice &device)
    : d(std::make_unique<Private>(device))
{
    // A parser without handlers checks well-formedness and builds nothing.
    static xmlSAXHandler checkOnly = {};
    d->checker = xmlCreatePushParserCtxt(&checkOnly, nullptr, nullptr, 0, nullptr);
    if (d->checker)
        xmlCtxtUseOptions(d->checker, XML_PARSE_NONET | XML_PARSE_HUGE);
    xmlOutputBufferPtr output = xmlOutputBufferCreateIO(&Private::write, &Private::close, d.get(), nullptr);
    d->writer = output ? xmlNewTextWriter(output) : nullptr;
    if (!d->writer || !d->checker) {
        d->fail(QStringLiteral("the XML writer could not be made"));
        return;
    }
    xmlTextWriterSetIndent(d->writer, 1);
    xmlTextWriterSetIndentString(d->writer, BAD_CAST "  ");
    d->check(xmlTextWriterStartDocument(d->writer, "1.0", "UTF-8", nullptr));
}

XMLStreamWriter::~XMLStreamWriter()
{
    if (d->writer)
        xmlFreeTextWriter(d->writer);
    if (d->checker)
        xmlFreeParserCtxt(d->checker);
}

QString XMLStreamWriter::cleaned(const QString &text)
{
    const auto allowed = [](char32_t c) {
        return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD)
            || (c >= 0x10000 && c <= 0x10FFFF);
    };
    qsizetype i = 0;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate() || !allowed(c.unicode()))
            break;
    }
    if (i == text.size())
        return text;
    QString result = text.left(i);
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            result += c;
            result += text[++i];
        } else if (!c.isSurrogate() && allowed(c.unicode())) {
            result += c;
        }
    }
    return result;
}

void XMLStreamWriter::startElement(const char *name)
{
    if (d->writer)
        d->check(xmlTextWriterStartElement(d->writer, BAD_CAST name));
}

void XMLStreamWriter::endElement()
{
    if (d->writer)
        d->check(xmlTextWriterEndElement(d->writer));
}

void XMLStreamWriter::attribute(const char *name, const QString &value)
{
    if (d->writer && !value.isNull())
        d->check(xmlTextWriterWriteAttribute(d->writer, BAD_CAST name, BAD_CAST cleaned(value).toUtf8().constData()));
}

void XMLStreamWriter::boolAttribute(const char *name, bool value)
{
    if (value)
        attribute(name, QStringLiteral("true"));
}

void XMLStreamWriter::text(const QString &text)
{
    if (d->writer && !text.isEmpty())
        d->check(xmlTextWriterWriteString(d->writer, BAD_CAST cleaned(text).toUtf8().constData()));
}

void XMLStreamWriter::string(const char *name, const QString &value)
{
    if (value.isNull())
        return;
    startElement(name);
    text(value);
    endElement();
}

void XMLStreamWriter::integer(const char *name, std::optional<qint64> value)
{
    if (value)
        string(name, QString::number(*value));
}

void XMLStreamWriter::decimal(const char *name, const std::optional<Decimal> &value)
{
    if (value && !value->isNaN())
        string(name, value->toString());
}

void XMLStreamWriter::date(const char *name, const QDateTime &value)
{
    if (value.isValid()) {
        // The instant in UTC; fractions of a second are dropped.
        d->dates.setIncludeTime(true);
        string(name, d->dates.stringFromDate(value, QTimeZone::utc()));
    }
}

void XMLStreamWriter::boolean(const char *name, bool value)
{
    if (value)
        string(name, QStringLiteral("true"));
}

void XMLStreamWriter::reference(const char *name, const QString &id)
{
    if (id.isEmpty())
        return;
    startElement(name);
    attribute("ref", id);
    endElement();
}

bool XMLStreamWriter::finish(Error *error)
{
    if (d->writer) {
        d->check(xmlTextWriterEndDocument(d->writer));
        d->check(xmlTextWriterFlush(d->writer));
        xmlFreeTextWriter(d->writer);
        d->writer = nullptr;
    }
    if (d->checker) {
        if (xmlParseChunk(d->checker, nullptr, 0, 1) != 0 || !d->checker->wellFormed)
            d->failCheck();
    }
    if (!d->failure.isEmpty())
        return Error::set(error, Error::kAppDomain, Error::kAppCode, d->failure);
    return true;
}
