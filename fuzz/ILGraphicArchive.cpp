// Graphics arrive as keyed archives in layout packages, downloads and on the pasteboard. Whatever the
// bytes hold, decoding gives a graphic or an Error, never a crash; a decoded graphic archives again and
// reads back.
#include "Layout/Graphics/ILGraphic.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    Error error;
    const ILGraphic::Ptr graphic = ILGraphic::graphicFromArchivedData(bytes, &error);
    if (!graphic) {
        if (error.isNull())
            __builtin_trap();
        return 0;
    }
    const QByteArray again = graphic->archivedData(&error);
    if (again.isEmpty() || !ILGraphic::graphicFromArchivedData(again))
        __builtin_trap(); // what was read must write and read back
    return 0;
}
