// One gesture, one undo step: from the mouse press to its release (or a command's start to its end)
// every change registered with the undo manager joins one group, however many events it spans.
// Scoped; main thread only.
#pragma once

#include <QPointer>

class UndoManager;

class ILUndoGesture
{
public:
    // A null undo manager groups nothing.
    explicit ILUndoGesture(UndoManager *undoManager);
    ~ILUndoGesture();
    ILUndoGesture(const ILUndoGesture &) = delete;
    ILUndoGesture &operator=(const ILUndoGesture &) = delete;

private:
    QPointer<UndoManager> m_undoManager;
};
