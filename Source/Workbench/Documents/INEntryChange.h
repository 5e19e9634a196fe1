// One command's change of a document: refused while the document is locked (INEntryLock), otherwise one
// undo group named for the command on the context's undo manager, closed when the change ends, so that
// Edit ▸ Undo takes the whole command back at once. Main thread only.
#pragma once

#include "Platform/Core/Error.h"

class ManagedObjectContext;
class MOEntry;

class INEntryChange
{
public:
    // `actionName` is the untranslated name of the command ("Add Line").
    INEntryChange(ManagedObjectContext &context, const MOEntry *entry, const QString &actionName, Error *error);
    ~INEntryChange();
    INEntryChange(const INEntryChange &) = delete;
    INEntryChange &operator=(const INEntryChange &) = delete;

    // Whether the document may be changed; false when it was refused.
    explicit operator bool() const { return m_open; }

private:
    ManagedObjectContext *m_context;
    bool m_open = false;
};
