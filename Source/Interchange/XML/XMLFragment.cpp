/*
 * Records writer calls into batches. Each call is one fixed-size Call whose name and value text
 * sit as NUL-ended UTF-8 in the batch's bytes, found by offsets; dates go into a side list by
 * index. Each public method skips absent values, then runs beginCall, appends its text and runs
 * endCall, which swaps in a new batch once kCallsPerBatch calls are held. Full batches go to
 * batchFilled, and takeBatches hands them all out with the open batch last.
 */
#include "Interchange/XML/XMLFragment.h"

#include <charconv>
#include <cstring>

namespace {

// Room for a batch's names and texts, grown as needed.
constexpr qsizetype kBatchBytes = 64 * 1024;

// A character XML 1.0 allows, of the Basic Multilingual Plane (every paired surrogate is allowed).
bool allowed(char16_t c)
{
    return c >= 0x20 ? (c <= 0xD7FF || (c >= 0xE000 && c <= 0xFFFD)) : (c == 0x9 || c == 0xA || c == 0xD);
}

} // namespace

XMLFragment::BatchPointer XMLFragment::newBatch()
{
    auto batch = std::make_shared<Batch>();
    batch->calls.reserve(kCallsPerBatch);
    batch->bytes.reserve(kBatchBytes);
    return batch;
}

XMLFragment::XMLFragment()
    : m_batch(newBatch())
{
}

XMLFragment::~XMLFragment() = default;

void XMLFragment::beginCall(Call::Kind kind, const char *name, quint32 date)
{
    QByteArray &bytes = m_batch->bytes;
    // Offsets are taken before appending. The name is copied with its NUL (strlen + 1), so the
    // value offset points just past it, where the text will go. A call without a name gets the
    // same end offset for both.
    const auto nameAt = quint32(bytes.size());
    if (name)
        bytes.append(name, qsizetype(std::strlen(name)) + 1);
    // A DateElement stores the caller's index into dates in place of a byte offset.
    const quint32 value = kind == Call::DateElement ? date : quint32(bytes.size());
    m_batch->calls.push_back(Call{kind, nameAt, value});
}

void XMLFragment::endCall()
{
    // This check runs after the value is appended, so a call and its text always land in the same
    // batch.
    if (m_batch->calls.size() >= kCallsPerBatch)
        batchFilled(std::exchange(m_batch, newBatch()));
}

void XMLFragment::appendBytes(const char *bytes, qsizetype size)
{
    m_batch->bytes.append(bytes, size);
    // The NUL ends the value, so a reader needs only its offset.
    m_batch->bytes.append('\0');
}

void XMLFragment::appendText(const QString &text)
{
    // One pass that drops what XML forbids and encodes the rest, straight into the batch (as
    // QString::toUtf8 would encode it): at most three bytes a UTF-16 unit.
    QByteArray &bytes = m_batch->bytes;
    const qsizetype start = bytes.size();
    // Resize to the worst case, then write through a raw pointer and shrink at the end. A BMP unit
    // becomes at most three bytes and a surrogate pair (two units) four, so 3 × size + 1 always
    // fits the output and its NUL. Doubling the capacity keeps repeated appends amortized.
    const qsizetype needed = start + 3 * text.size() + 1;
    if (bytes.capacity() < needed)
        bytes.reserve(std::max(needed, 2 * bytes.capacity()));
    bytes.resize(needed);
    auto *out = reinterpret_cast<unsigned char *>(bytes.data() + start);
    const auto *in = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *end = in + text.size();
    while (in < end) {
        const char16_t c = *in++;
        if (c < 0x80) {
            if (c >= 0x20 || c == 0x9 || c == 0xA || c == 0xD)
                *out++ = static_cast<unsigned char>(c);
        } else if (QChar::isHighSurrogate(c) && in < end && QChar::isLowSurrogate(*in)) {
            // Example: D83D DE00 is U+1F600, written as F0 9F 98 80.
            const char32_t u = QChar::surrogateToUcs4(c, *in++);
            *out++ = static_cast<unsigned char>(0xF0 | (u >> 18));
            *out++ = static_cast<unsigned char>(0x80 | ((u >> 12) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | ((u >> 6) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | (u & 0x3F));
        } else if (QChar::isSurrogate(c) || !allowed(c)) {
            // Unpaired surrogates, U+FFFE and U+FFFF produce no output.
            continue;
        } else if (c < 0x800) {
            *out++ = static_cast<unsigned char>(0xC0 | (c >> 6));
            *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        } else {
            *out++ = static_cast<unsigned char>(0xE0 | (c >> 12));
            *out++ = static_cast<unsigned char>(0x80 | ((c >> 6) & 0x3F));
            *out++ = static_cast<unsigned char>(0x80 | (c & 0x3F));
        }
    }
    *out++ = 0;
    // Shrinks to what was written, NUL included, so dropped characters leave no slack.
    bytes.resize(reinterpret_cast<char *>(out) - bytes.constData());
}

void XMLFragment::batchFilled(BatchPointer batch)
{
    // Kept until takeBatches unless a subclass overrides this to pass batches on as they fill.
    m_full.push_back(std::move(batch));
}

std::vector<XMLFragment::BatchPointer> XMLFragment::takeBatches()
{
    std::vector<BatchPointer> batches = std::move(m_full);
    // A moved-from vector is only valid, not guaranteed empty; clear() makes it empty.
    m_full.clear();
    // The open batch is handed out only when it holds calls, and it is replaced so recording can
    // go on.
    if (!m_batch->calls.empty())
        batches.push_back(std::exchange(m_batch, newBatch()));
    return batches;
}

void XMLFragment::startElement(const char *name)
{
    beginCall(Call::Start, name);
    endCall();
}

void XMLFragment::endElement()
{
    beginCall(Call::End, nullptr);
    endCall();
}

void XMLFragment::attribute(const char *name, const QString &value)
{
    // A null value writes nothing, but an empty one is recorded with only its NUL.
    if (value.isNull())
        return;
    beginCall(Call::Attribute, name);
    appendText(value);
    endCall();
}

void XMLFragment::boolAttribute(const char *name, bool value)
{
    if (!value)
        return;
    beginCall(Call::Attribute, name);
    appendBytes("true", 4);
    endCall();
}

void XMLFragment::text(const QString &text)
{
    // Unlike attribute, empty text is skipped as well as null text.
    if (text.isEmpty())
        return;
    beginCall(Call::Text, nullptr);
    appendText(text);
    endCall();
}

void XMLFragment::string(const char *name, const QString &value)
{
    if (value.isNull())
        return;
    // An empty value becomes an EmptyElement with no text bytes.
    if (value.isEmpty()) {
        beginCall(Call::EmptyElement, name);
    } else {
        beginCall(Call::Element, name);
        appendText(value);
    }
    endCall();
}

void XMLFragment::integer(const char *name, std::optional<qint64> value)
{
    if (!value)
        return;
    // 24 characters hold any qint64 (the longest, -9223372036854775808, is 20). to_chars writes no
    // NUL, so appendBytes adds it.
    char digits[24];
    const auto written = std::to_chars(std::begin(digits), std::end(digits), *value);
    beginCall(Call::Element, name);
    appendBytes(digits, written.ptr - digits);
    endCall();
}

void XMLFragment::decimal(const char *name, const std::optional<Decimal> &value)
{
    // A NaN is treated as absent, like an empty optional.
    if (!value || value->isNaN())
        return;
    beginCall(Call::Element, name);
    appendText(value->toString());
    endCall();
}

void XMLFragment::date(const char *name, const QDateTime &value)
{
    if (!value.isValid())
        return;
    // The index is taken before push_back, so it is the new date's position in dates.
    beginCall(Call::DateElement, name, quint32(m_batch->dates.size()));
    m_batch->dates.push_back(value);
    endCall();
}

void XMLFragment::boolean(const char *name, bool value)
{
    if (!value)
        return;
    beginCall(Call::Element, name);
    appendBytes("true", 4);
    endCall();
}

void XMLFragment::reference(const char *name, const QString &id)
{
    if (id.isEmpty())
        return;
    beginCall(Call::Reference, name);
    appendText(id);
    endCall();
}
