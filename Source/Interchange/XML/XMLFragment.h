// A piece of an XML document recorded as the calls that write it, so that it can be made on one thread
// and written in its place by an XMLStreamWriter on another (XMLStreamWriter::write). Values are
// written only when present (the interchange file's rule); numbers, decimals and dates stay values until
// the writer formats them. Filled on one thread at a time; handed on whole.
#pragma once

#include "Platform/Foundation/Decimal.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <variant>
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
    // A value as given: numbers and dates are turned into text by the writer.
    using Value = std::variant<QString, qint64, Decimal, QDateTime>;

    // One call, as recorded. `name` is an offset into the batch's names.
    struct Call
    {
        enum Kind : quint8 { Start, End, Attribute, Text, Element, Reference };
        Kind kind;
        quint32 name;
        Value value;
    };

    // Calls are kept in batches of a bounded size, which a writer hands to its threads whole.
    static constexpr std::size_t kCallsPerBatch = 4096;
    struct Batch
    {
        std::vector<Call> calls;
        QByteArray names;
    };
    using BatchPointer = std::shared_ptr<Batch>;

    // Each batch once it is full: the fragment keeps it, a writer hands it on at once.
    virtual void batchFilled(BatchPointer batch);
    // Every batch recorded, the last one perhaps not full, leaving the fragment empty.
    std::vector<BatchPointer> takeBatches();

private:
    // Takes the batches of other fragments.
    friend class XMLStreamWriter;

    void record(Call::Kind kind, const char *name, Value value = {});

    BatchPointer m_batch;
    std::vector<BatchPointer> m_full;
};
