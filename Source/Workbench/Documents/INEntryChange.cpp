/*
 * Wraps one command's change of a document in a single named undo group. The locked-document
 * constructor may refuse the change. An opened change starts the group on the context's undo
 * manager. The destructor flushes pending changes and closes the group.
 */
#include "Workbench/Documents/INEntryChange.h"

#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Undo/UndoManager.h"
#include "Workbench/Documents/INEntryLock.h"

INEntryChange::INEntryChange(ManagedObjectContext &context, const MOEntry *entry, const QString &actionName,
                             Error *error)
    : m_context(&context)
{
    // A refusal returns before open, so m_open stays false: the object tests false and its
    // destructor neither processes changes nor ends a group.
    if (!INEntryLock::canChange(entry, error))
        return;
    open(actionName);
}

INEntryChange::INEntryChange(ManagedObjectContext &context, const QString &actionName)
    : m_context(&context)
{
    open(actionName);
}

void INEntryChange::open(const QString &actionName)
{
    m_open = true;
    if (UndoManager *undo = m_context->undoManager()) {
        undo->beginUndoGrouping();
        undo->setActionName(localizedAppString(actionName));
    }
}

INEntryChange::~INEntryChange()
{
    if (!m_open)
        return;
    // Pending changes are processed before the group is closed, so whatever they record falls
    // inside this command's undo step.
    m_context->processPendingChanges();
    if (UndoManager *undo = m_context->undoManager())
        undo->endUndoGrouping();
}
