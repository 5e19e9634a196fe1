#include "Model/Scripting/ScriptUndoStep.h"

#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Undo/UndoManager.h"

ScriptUndoStep::ScriptUndoStep(ManagedObjectContext &context, const QString &actionName)
    : m_undo(context.undoManager())
{
    if (!m_undo)
        return;
    m_stepsBefore = m_undo->undoCount();
    m_undo->beginUndoGrouping();
    m_undo->setActionName(actionName);
}

ScriptUndoStep::~ScriptUndoStep()
{
    if (!m_finished)
        finish(false);
}

void ScriptUndoStep::finish(bool succeeded)
{
    if (m_finished)
        return;
    m_finished = true;
    if (!m_undo)
        return;
    m_undo->endUndoGrouping();
    // A step shows only when the run's group closed at the top or into the event's own group (which
    // undo closes first); inside another open group there is nothing of its own to take back.
    if (!succeeded && m_undo->undoCount() > m_stepsBefore)
        m_undo->undo();
}
