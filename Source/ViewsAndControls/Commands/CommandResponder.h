// Something that carries out commands of menus, tool bars and shortcuts: a focused control, a view's
// controller, a window's controller. Commands are named by strings ("undo", "copy", "addDocument").
// Main thread only.
#pragma once

#include <QString>

class QAction;

class CommandResponder
{
public:
    // Leaves every chain it is in (a view's, a window's, the application's), so that a controller that
    // goes before its view is never asked again.
    virtual ~CommandResponder();

    // Whether this responder takes the command; when not, the router asks the next one in the chain.
    virtual bool respondsToCommand(const QString &command) const = 0;
    // Menu validation: whether the command can run now. May also set the action's text or check state.
    virtual bool validateCommand(const QString &command, QAction *action)
    {
        Q_UNUSED(command);
        Q_UNUSED(action);
        return true;
    }
    // `sender` is the action that was triggered, or null when the command was performed from code.
    virtual void performCommand(const QString &command, QAction *sender) = 0;
};
