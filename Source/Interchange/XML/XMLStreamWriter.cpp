#include "Interchange/XML/XMLStreamWriter.h"

#include "Interchange/ISODateFormatter.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"

#include <QIODevice>

#include <libxml/parser.h>
#include <libxml/xmlwriter.h>

#include <atomic>
#include <variant>
#include <vector>

namespace {

// The work is handed on in batches of calls and blocks of bytes, so the threads meet rarely; a few of
// each in flight keep every thread busy while bounding the memory they hold.
constexpr qint64 kBatchesInFlight = 8;
constexpr qsizetype kBlockBytes = 256 * 1024;
constexpr qint64 kBlocksInFlight = 8;

} // namespace

// Three stages, each touching only its own state:
// - the caller's thread records calls (XMLFragment) and hands full batches to `formatting`;
// - `formatting` carries them out with libxml2's writer, whose output gathers in `block`, handed in
//   full blocks to `output`;
// - `output` writes each block to the device and feeds it to `checker`.
// A failure of a stage is kept by that stage and read by `finish` once every stage has ended; `stopped`
// tells the other stages that there is no use going on.
struct XMLStreamWriter::Private
{
    QIODevice &device;
    std::atomic<bool> stopped = false;
    std::shared_ptr<DispatchQueue> formatting = DispatchQueue::createSerial("ambrel.xml-writer.format");
    std::shared_ptr<DispatchQueue> output = DispatchQueue::createSerial("ambrel.xml-writer.output");
    DispatchSemaphore batchSlots{kBatchesInFlight};
    DispatchSemaphore blockSlots{kBlocksInFlight};

    // The caller's thread.
    QString setupFailure;

    // The formatting thread.
    xmlTextWriterPtr writer = nullptr;
    ISODateFormatter dates{QTimeZone::utc()};
    QByteArray block;
    QString formatFailure;

    // The output thread.
    xmlParserCtxtPtr checker = nullptr;
    QString outputFailure;

    explicit Private(QIODevice &target)
        : device(target)
    { }

    // A batch is shared with the work that formats it (work must be copyable).
    void sendBatch(BatchPointer batch)
    {
        // After a failure nothing more is written: the calls are dropped.
        if (batch->calls.empty() || stopped.load(std::memory_order_relaxed))
            return;
        batchSlots.wait();
        formatting->async([this, full = std::move(batch)] {
            format(*full);
            batchSlots.signal();
        });
    }

    void format(const Batch &calls)
    {
        if (!writer || stopped.load(std::memory_order_relaxed))
            return;
        for (const Call &call : calls.calls) {
            const auto *name = BAD_CAST(calls.names.constData() + call.name);
            switch (call.kind) {
            case Call::Start:
                check(xmlTextWriterStartElement(writer, name));
                break;
            case Call::End:
                check(xmlTextWriterEndElement(writer));
                break;
            case Call::Attribute:
                writeAttribute(name, std::get<QString>(call.value));
                break;
            case Call::Text:
                writeText(std::get<QString>(call.value));
                break;
            case Call::Element: {
                // A date the text form cannot hold is left out, as a missing value.
                const QString text = textOf(call.value);
                if (text.isNull())
                    break;
                check(xmlTextWriterStartElement(writer, name));
                if (!text.isEmpty())
                    writeText(text);
                check(xmlTextWriterEndElement(writer));
                break;
            }
            case Call::Reference:
                check(xmlTextWriterStartElement(writer, name));
                writeAttribute(BAD_CAST "ref", std::get<QString>(call.value));
                check(xmlTextWriterEndElement(writer));
                break;
            }
        }
    }

    QString textOf(const Value &value) const
    {
        if (const auto *text = std::get_if<QString>(&value))
            return *text;
        if (const auto *number = std::get_if<qint64>(&value))
            return QString::number(*number);
        if (const auto *decimal = std::get_if<Decimal>(&value))
            return decimal->toString();
        // The instant in UTC; fractions of a second are dropped.
        return dates.stringFromDate(std::get<QDateTime>(value), QTimeZone::utc());
    }

    void writeAttribute(const xmlChar *name, const QString &value)
    {
        check(xmlTextWriterWriteAttribute(writer, name, BAD_CAST cleaned(value).toUtf8().constData()));
    }

    void writeText(const QString &text)
    {
        check(xmlTextWriterWriteString(writer, BAD_CAST cleaned(text).toUtf8().constData()));
    }

    // libxml2 answers -1 for a failed write.
    void check(int result)
    {
        if (result < 0 && formatFailure.isEmpty()) {
            formatFailure = QStringLiteral("the XML writer failed");
            stopped = true;
        }
    }

    // libxml2's output, on the formatting thread.
    static int write(void *context, const char *buffer, int length)
    {
        auto *self = static_cast<Private *>(context);
        if (self->stopped.load(std::memory_order_relaxed))
            return -1;
        self->block.append(buffer, length);
        if (self->block.size() >= kBlockBytes)
            self->sendBlock();
        return length;
    }

    static int close(void *)
    {
        return 0;
    }

    void sendBlock()
    {
        if (block.isEmpty())
            return;
        blockSlots.wait();
        output->async([this, full = std::move(block)] {
            writeBlock(full);
            blockSlots.signal();
        });
        block = QByteArray();
        block.reserve(kBlockBytes + 4096);
    }

    void writeBlock(const QByteArray &bytes)
    {
        if (!outputFailure.isEmpty())
            return;
        if (device.write(bytes) != bytes.size()) {
            failOutput(device.errorString());
            return;
        }
        if (xmlParseChunk(checker, bytes.constData(), int(bytes.size()), 0) != 0)
            failCheck();
    }

    void failOutput(const QString &reason)
    {
        outputFailure = reason;
        stopped = true;
    }

    void failCheck()
    {
        const xmlError *error = xmlCtxtGetLastError(checker);
        failOutput(QStringLiteral("the written XML does not parse (line %1: %2)")
                       .arg(error ? error->line : 0)
                       .arg(error && error->message ? QString::fromUtf8(error->message).trimmed() : QString()));
    }

    // Ends libxml2's writer, which writes what it still holds, and waits until every byte has reached
    // the device.
    void endStages(bool endDocument, std::vector<BatchPointer> rest)
    {
        for (BatchPointer &batch : rest)
            sendBatch(std::move(batch));
        formatting->sync([this, endDocument] {
            if (!writer)
                return;
            if (endDocument && !stopped) {
                check(xmlTextWriterEndDocument(writer));
                check(xmlTextWriterFlush(writer));
            }
            xmlFreeTextWriter(writer);
            writer = nullptr;
            sendBlock();
        });
        output->sync([] { });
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
        d->setupFailure = QStringLiteral("the XML writer could not be made");
        d->stopped = true;
        return;
    }
    xmlTextWriterSetIndent(d->writer, 1);
    xmlTextWriterSetIndentString(d->writer, BAD_CAST "  ");
    d->dates.setIncludeTime(true);
    d->formatting->async([self = d.get()] { self->check(xmlTextWriterStartDocument(self->writer, "1.0", "UTF-8", nullptr)); });
}

XMLStreamWriter::~XMLStreamWriter()
{
    // The stages use the device and this writer's state: they end before either goes.
    d->endStages(false, {});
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

void XMLStreamWriter::batchFilled(BatchPointer batch)
{
    d->sendBatch(std::move(batch));
}

void XMLStreamWriter::write(XMLFragment &fragment)
{
    // The calls made here before come first.
    for (BatchPointer &batch : takeBatches())
        d->sendBatch(std::move(batch));
    for (BatchPointer &batch : fragment.takeBatches())
        d->sendBatch(std::move(batch));
}

bool XMLStreamWriter::finish(Error *error)
{
    d->endStages(true, takeBatches());
    if (!d->stopped && (xmlParseChunk(d->checker, nullptr, 0, 1) != 0 || !d->checker->wellFormed))
        d->failCheck();
    for (const QString *failure : {&d->setupFailure, &d->outputFailure, &d->formatFailure}) {
        if (!failure->isEmpty())
            return Error::set(error, Error::kAppDomain, Error::kAppCode, *failure);
    }
    return true;
}
