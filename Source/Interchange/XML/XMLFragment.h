// A piece of an XML document recorded as the calls that write it, so that it can be made on one thread
// and written in its place by an XMLStreamWriter on another (XMLStreamWriter::write). Values are
// written only when present (the interchange file's rule), without the characters XML 1.0 forbids
// (controls but tab, line feed and carriage return; unpaired surrogates; U+FFFE and U+FFFF). Texts and
// numbers are turned into UTF-8 as they are recorded, on the thread that makes them; dates stay values
// until the writer formats them. Filled on one thread at a time; handed on whole.
#pragma once

#include "Platform/Foundation/Decimal.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class XMLFragment
{
public:
    XMLFragment();
    virtual ~XMLFragment();
    XMLFragment(const XMLFragment &) = delete;
    XMLFragment &operator=(const XMLFragment &) = delete;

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

protected:
    // One call, as recorded.
    struct Call
    {
        // An EmptyElement had an empty value; an Element's text may have become empty once cleaned.
        enum Kind : quint8 { Start, End, Attribute, Text, Element, EmptyElement, DateElement, Reference };
        Kind kind;
        // Where the name starts in the batch's bytes.
        quint32 name;
        // Where the value's text starts in the batch's bytes; for a date, its index in the batch's dates.
        quint32 value;
    };

    // Calls are kept in batches of a bounded size, which a writer hands to its threads whole.
    static constexpr std::size_t kCallsPerBatch = 4096;
    struct Batch
    {
        std::vector<Call> calls;
        // Names and texts, UTF-8, each ending in NUL.
        QByteArray bytes;
        std::vector<QDateTime> dates;
    };
    using BatchPointer = std::shared_ptr<Batch>;

    // Each batch once it is full: the fragment keeps it, a writer hands it on at once.
    virtual void batchFilled(BatchPointer batch);
    // Every batch recorded, the last one perhaps not full, leaving the fragment empty.
    std::vector<BatchPointer> takeBatches();

private:
    // Takes the batches of other fragments.
    friend class XMLStreamWriter;

    static BatchPointer newBatch();
    // Records a call; its value's text (none for Start, End and DateElement) is appended next, then the
    // call is ended.
    void beginCall(Call::Kind kind, const char *name, quint32 date = 0);
    void endCall();
    // The text as UTF-8 without the characters XML 1.0 forbids, and its NUL.
    void appendText(const QString &text);
    void appendBytes(const char *bytes, qsizetype size);

    BatchPointer m_batch;
    std::vector<BatchPointer> m_full;
};
