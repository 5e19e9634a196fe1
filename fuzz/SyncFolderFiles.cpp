// Device files, change files and change-file names arrive from other machines through file-synchronising
// services. Whatever they hold, reading must not crash; a change file that reads must write and read
// back to the same change set. The first byte picks the reader.
#include "Sync/Exchange/SPSyncFolderFiles.h"
#include "Sync/History/SPIterationInfo.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray input(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    Error error;
    switch (data[0] % 3) {
    case 0:
        SPSyncFolderFiles::readDeviceFile(input, QStringLiteral("DEVICE-A"), &error);
        break;
    case 1:
        if (const std::optional<SPStoredChangeSet> stored = SPSyncFolderFiles::readChangeFile(input, 1, &error)) {
            const QByteArray again = SPSyncFolderFiles::changeFileData(stored->changeSet, stored->counter, &error);
            if (again.isEmpty())
                std::abort();
            const std::optional<SPStoredChangeSet> reread = SPSyncFolderFiles::readChangeFile(again, 1, &error);
            if (!reread || !(reread->changeSet == stored->changeSet))
                std::abort();
        }
        break;
    default:
        if (const std::optional<SPIterationInfo> info = SPIterationInfo::parse(QString::fromUtf8(input))) {
            if (SPIterationInfo::parse(info->stringRepresentation())->stringRepresentation() != info->stringRepresentation())
                std::abort();
        }
        break;
    }
    return 0;
}
