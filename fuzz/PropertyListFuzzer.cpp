// Fuzzes property-list reading: XML and binary bytes in, a QVariant tree or an Error out, and a tree
// that was read must serialise again in both forms without crashing.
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
    // Values read may still be unwritable (a date beyond 2069 in binary form): that is an Error too.
    const QByteArray binary = PropertyList::toData(value, PropertyList::Format::Binary);
    if (!binary.isEmpty() && !PropertyList::fromData(binary).isValid())
        __builtin_trap(); // what was written must read back
    PropertyList::toData(value, PropertyList::Format::Xml);
    return 0;
}
