// Fuzzes property-list reading: XML and binary bytes in, a QVariant tree or an Error out, and a tree
// that was read must serialise again in both forms and read back.
#include "Platform/Archive/PropertyList.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    Error error;
    const QVariant value = PropertyList::fromData(bytes, &error);
    if (!value.isValid()) {
        if (error.isNull())
            __builtin_trap(); // a failure must say why
        return 0;
    }
    // Whatever was read can be written again, in either form, and reads back.
    for (const auto format : {PropertyList::Format::Binary, PropertyList::Format::Xml}) {
        const QByteArray written = PropertyList::toData(value, format);
        if (written.isEmpty() || !PropertyList::fromData(written).isValid())
            __builtin_trap();
    }
    return 0;
}
