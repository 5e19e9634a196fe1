// Rich text arrives inside layout archives and from the pasteboard. Whatever the bytes hold, reading
// must not crash, a failure must say why, and what was read must write out as RTF that reads back,
// settling after one round.
#include "Platform/Text/RtfCodec.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    AttributedString text;
    Error error;
    if (!RtfCodec::read(bytes, &text, &error)) {
        if (error.isNull())
            __builtin_trap();
        return 0;
    }
    AttributedString once;
    if (!RtfCodec::read(RtfCodec::write(text), &once, nullptr))
        __builtin_trap(); // our own RTF must read back
    AttributedString twice;
    if (!RtfCodec::read(RtfCodec::write(once), &twice, nullptr) || !(once == twice))
        __builtin_trap();
    return 0;
}
