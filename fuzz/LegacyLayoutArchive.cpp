// Layout files of the previous major version arrive inside packages users import. Whatever the bytes
// hold, reading them gives a layout or an Error, never a crash; a layout read this way goes through the
// layout migration and archives as a current layout that reads back.
#include "Layout/Migration/INLayoutMigrationManager.h"
#include "Migration/Layout/INLayoutMigration_Version5.h"
#include "Migration/Legacy/INLegacyLayoutArchive.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    INLayoutMigration_Version5::registerMigration();
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    Error error;
    const std::shared_ptr<ILLayout> layout = INLegacyLayoutArchive::layoutFromArchivedData(bytes, &error);
    if (!layout) {
        if (error.isNull())
            __builtin_trap();
        return 0;
    }
    if (!INLayoutMigrationManager::sharedManager().runMigrationForLayout(*layout))
        __builtin_trap(); // the migration never fails
    const QByteArray again = layout->archivedData(&error);
    if (again.isEmpty() || !ILLayout::fromArchivedData(again))
        __builtin_trap(); // what was read must write and read back as a current layout
    return 0;
}
