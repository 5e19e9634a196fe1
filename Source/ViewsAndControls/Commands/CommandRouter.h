// Carries the commands of a window's menus, tool bars and shortcuts to the responder that takes them, in
// place of a responder chain: the focus widget, then its parents up to the window (each followed by the
// controller attached to it, if any), then the window's controllers in the order they were added, then
// the application's. Text fields and item views take the editing commands themselves (undo and redo
// while they have their own to undo, cut, copy, paste, delete, select all).
// The router's actions are validated before a menu shows, when the focus moves and before a shortcut is
// matched, so that an action is enabled exactly when someone would take it.
// One per window, a child of it; main thread only.
#pragma once

#include "ViewsAndControls/Commands/CommandResponder.h"

#include <QHash>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QMenu;
class QWidget;

class CommandRouter : public QObject
{
    Q_OBJECT

public:
    explicit CommandRouter(QWidget *window);
    ~CommandRouter() override;

    // The router of the window that holds `widget`, or null.
    static CommandRouter *forWidget(const QWidget *widget);

    // The action that sends `command` through this router, made on first use: standard commands come with
    // their text, the desktop's shortcut and their icon; others with `text` and `shortcut`.
    QAction *action(const QString &command, const QString &text = {}, const QKeySequence &shortcut = {});
    // Validates the menu's actions each time before it shows.
    void watchMenu(QMenu *menu);

    // A controller that follows `view` in the chain (a view's own controller); null removes it. A
    // controller destroyed first leaves the chain by itself.
    static void setViewResponder(QWidget *view, CommandResponder *responder);
    static CommandResponder *viewResponder(const QWidget *view);
    void addWindowResponder(CommandResponder *responder);
    void removeWindowResponder(CommandResponder *responder);
    // Responders after every window's (the application delegate); not owned.
    static void addApplicationResponder(CommandResponder *responder);
    static void removeApplicationResponder(CommandResponder *responder);

    // The responder that would take `command` now, or null.
    CommandResponder *targetForCommand(const QString &command) const;
    // Sends the command along the chain; false when nobody took it or it cannot run now.
    bool perform(const QString &command, QAction *sender = nullptr);
    // Enables each action as its command's target says.
    void validateActions();

private:
    friend class CommandResponder;
    // Takes a responder that is going away out of every router, view and the application's list.
    static void forgetResponder(CommandResponder *responder);

    bool eventFilter(QObject *watched, QEvent *event) override;
    QList<CommandResponder *> chain() const;

    QPointer<QWidget> m_window;
    QHash<QString, QAction *> m_actions;
    QList<CommandResponder *> m_windowResponders;
    // Responders standing in for the standard widgets of the chain, made as the chain is walked.
    mutable QHash<const QWidget *, std::shared_ptr<CommandResponder>> m_widgetResponders;
    QMetaObject::Connection m_focusConnection;
};
