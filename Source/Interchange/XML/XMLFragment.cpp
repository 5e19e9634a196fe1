#include "Interchange/XML/XMLFragment.h"

#include <cstring>

XMLFragment::XMLFragment()
    : m_batch(std::make_shared<Batch>())
{
    m_batch->calls.reserve(kCallsPerBatch);
}

XMLFragment::~XMLFragment() = default;

void XMLFragment::record(Call::Kind kind, const char *name, Value value)
{
    const auto offset = quint32(m_batch->names.size());
    if (name)
        m_batch->names.append(name, qsizetype(std::strlen(name)) + 1);
    m_batch->calls.push_back(Call{kind, offset, std::move(value)});
    if (m_batch->calls.size() >= kCallsPerBatch) {
        batchFilled(std::exchange(m_batch, std::make_shared<Batch>()));
        m_batch->calls.reserve(kCallsPerBatch);
    }
}

void XMLFragment::batchFilled(BatchPointer batch)
{
    m_full.push_back(std::move(batch));
}

std::vector<XMLFragment::BatchPointer> XMLFragment::takeBatches()
{
    std::vector<BatchPointer> batches = std::move(m_full);
    m_full.clear();
    if (!m_batch->calls.empty()) {
        batches.push_back(std::exchange(m_batch, std::make_shared<Batch>()));
        m_batch->calls.reserve(kCallsPerBatch);
    }
    return batches;
}

void XMLFragment::startElement(const char *name)
{
    record(Call::Start, name);
}

void XMLFragment::endElement()
{
    record(Call::End, nullptr);
}

void XMLFragment::attribute(const char *name, const QString &value)
{
    if (!value.isNull())
        record(Call::Attribute, name, value);
}

void XMLFragment::boolAttribute(const char *name, bool value)
{
    if (value)
        attribute(name, QStringLiteral("true"));
}

void XMLFragment::text(const QString &text)
{
    if (!text.isEmpty())
        record(Call::Text, nullptr, text);
}

void XMLFragment::string(const char *name, const QString &value)
{
    if (!value.isNull())
        record(Call::Element, name, value);
}

void XMLFragment::integer(const char *name, std::optional<qint64> value)
{
    if (value)
        record(Call::Element, name, *value);
}

void XMLFragment::decimal(const char *name, const std::optional<Decimal> &value)
{
    if (value && !value->isNaN())
        record(Call::Element, name, *value);
}

void XMLFragment::date(const char *name, const QDateTime &value)
{
    if (value.isValid())
        record(Call::Element, name, value);
}

void XMLFragment::boolean(const char *name, bool value)
{
    if (value)
        string(name, QStringLiteral("true"));
}

void XMLFragment::reference(const char *name, const QString &id)
{
    if (!id.isEmpty())
        record(Call::Reference, name, id);
}
