/*
 * Opens an undo group on construction and closes it on destruction; a manager destroyed in the
 * meantime is skipped.
 */
#include "LayoutDesigner/Canvas/ILUndoGesture.h"

#include "Platform/Undo/UndoManager.h"

ILUndoGesture::ILUndoGesture(UndoManager *undoManager)
    : m_undoManager(undoManager)
{
    if (m_undoManager)
        m_undoManager->beginUndoGrouping();
}

ILUndoGesture::~ILUndoGesture()
{
    if (m_undoManager)
        m_undoManager->endUndoGrouping();
}
