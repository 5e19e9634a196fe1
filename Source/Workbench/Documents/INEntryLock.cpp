/*
 * Implements the single lock check: a null or locked entry fails with LockedErrorCode in
 * kErrorDomain and a localized reason, and any other entry passes.
 */
#include "Workbench/Documents/INEntryLock.h"

#include "Model/Entities/MOEntry.h"
#include "Platform/Foundation/StringTables.h"

const QString INEntryLock::kErrorDomain = QStringLiteral("INEntryEditingErrorDomain");

bool INEntryLock::canChange(const MOEntry *entry, Error *error)
{
    if (!entry)
        return Error::set(error, kErrorDomain, LockedErrorCode, localizedAppString(QStringLiteral("No document.")));
    if (entry->isLocked())
        return Error::set(error, kErrorDomain, LockedErrorCode,
                          localizedAppString(QStringLiteral("The document is locked. Unlock it to change it.")));
    return true;
}
