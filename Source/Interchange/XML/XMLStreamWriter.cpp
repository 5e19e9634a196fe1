#include "Interchange/XML/XMLStreamWriter.h"

#include "Interchange/ISODateFormatter.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Dispatch/DispatchSemaphore.h"

#include <QIODevice>

#include <libxml/parser.h>
#include <libxml/xmlwriter.h>

#include <atomic>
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
        const auto *bytes = reinterpret_cast<const xmlChar *>(calls.bytes.constData());
        for (const Call &call : calls.calls) {
            const xmlChar *name = bytes + call.name;
            const xmlChar *value = bytes + call.value;
            switch (call.kind) {
            case Call::Start:
                check(xmlTextWriterStartElement(writer, name));
                break;
            case Call::End:
                check(xmlTextWriterEndElement(writer));
                break;
            case Call::Attribute:
                check(xmlTextWriterWriteAttribute(writer, name, value));
                break;
            case Call::Text:
                check(xmlTextWriterWriteString(writer, value));
                break;
            case Call::Element:
            case Call::EmptyElement:
                check(xmlTextWriterStartElement(writer, name));
                if (call.kind == Call::Element)
                    check(xmlTextWriterWriteString(writer, value));
                check(xmlTextWriterEndElement(writer));
                break;
            case Call::DateElement: {
                // The instant in UTC; fractions of a second are dropped. A date the text form cannot
                // hold is left out, as a missing value.
                const QString text = dates.stringFromDate(calls.dates[call.value], QTimeZone::utc());
                if (text.isNull())
                    break;
                check(xmlTextWriterStartElement(writer, name));
                if (!text.isEmpty())
                    check(xmlTextWriterWriteString(writer, BAD_CAST text.toUtf8().constData()));
                check(xmlTextWriterEndElement(writer));
                break;
            }
            case Call::Reference:
                check(xmlTextWriterStartElement(writer, name));
                check(xmlTextWriterWriteAttribute(writer, BAD_CAST "ref", value));
                check(xmlTextWriterEndElement(writer));
                break;
            }
        }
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
