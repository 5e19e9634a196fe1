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
    // A change of what lies between documents (their links), never refused: a finalised estimate is
    // still linked with the invoice made from it.
    INEntryChange(ManagedObjectContext &context, const QString &actionName);
    ~INEntryChange();
    INEntryChange(const INEntryChange &) = delete;
    INEntryChange &operator=(const INEntryChange &) = delete;

    // Whether the document may be changed; false when it was refused.
    explicit operator bool() const { return m_open; }

private:
    void open(const QString &actionName);

    ManagedObjectContext *m_context;
    bool m_open = false;
};
