// Layout files of the previous major version arrive inside packages users import. Whatever the bytes
// hold, reading them gives a layout or an Error, never a crash; a layout read this way goes through the
// layout migration and archives as a current layout that reads back.
#include "Layout/Migration/INLayoutMigrationManager.h"
#include "Migration/Layout/INLayoutMigration_Version5.h"
#include "Migration/Legacy/INLegacyLayoutArchive.h"

#include <QGuiApplication>

#include <cstddef>
#include <cstdint>

// The migration lays text out (rows fit their texts), which needs the fonts of a GUI application. Qt
// and the font libraries keep every font engine a text asked for until the process ends: a growing
// cache, not a leak of ours (what we allocate ourselves is not allocated by these libraries).
extern "C" const char *__lsan_default_suppressions()
{
    return "leak:libfontconfig\nleak:libfreetype\nleak:libharfbuzz\nleak:libQt6Gui.so\n";
}

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    static QGuiApplication application(*argc, *argv);
    return 0;
}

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
