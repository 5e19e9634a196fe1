/*
 * Default list of open packages: each document of the shared controller that is open adds its file
 * path, and closed ones are skipped.
 */
#include "Storage/Backup/INDBBackupDelegate.h"

#include "Storage/Document/INDocumentController.h"
#include "Storage/Document/INPersistentDocument.h"

QStringList INDBBackupDelegate::openPackagePaths() const
{
    QStringList paths;
    for (const INPersistentDocument *document : INDocumentController::sharedDocumentController().documents()) {
        if (document->isOpen())
            paths.append(document->filePath());
    }
    return paths;
}
