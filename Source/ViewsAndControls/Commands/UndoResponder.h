// Undo and Redo of a window: they act on the undo manager the window names for the moment (its database
// context's, or the one of the pane being edited) and carry the name of the step they would undo
// ("Undo Typing", "Redo Delete"). A window responder of the window's command router; main thread only.
#pragma once

#include "ViewsAndControls/Commands/CommandResponder.h"

#include <functional>

class UndoManager;

class UndoResponder : public CommandResponder
{
public:
    using Provider = std::function<UndoManager *()>;

    // `provider` answers the window's undo manager now, or null when it has none.
    explicit UndoResponder(Provider provider);

    bool respondsToCommand(const QString &command) const override;
    bool validateCommand(const QString &command, QAction *action) override;
    void performCommand(const QString &command, QAction *sender) override;

    // "Undo" or "Undo <name>", "Redo" or "Redo <name>".
    static QString undoTitle(const UndoManager *manager);
    static QString redoTitle(const UndoManager *manager);

private:
    Provider m_provider;
};
