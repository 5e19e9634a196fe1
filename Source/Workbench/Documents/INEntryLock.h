// The one check every command that changes a document makes first: a finalised (locked) document is
// changed by no command and no field until it is unlocked.
#pragma once

#include "Platform/Core/Error.h"

class MOEntry;

namespace INEntryLock {

enum ErrorCode { LockedErrorCode = 1, InvalidValueErrorCode = 2 };
extern const QString kErrorDomain; // "INEntryEditingErrorDomain"

// True when the document may be changed; false with "The document is locked." for a locked document,
// and with "No document." for none.
bool canChange(const MOEntry *entry, Error *error = nullptr);

} // namespace INEntryLock
