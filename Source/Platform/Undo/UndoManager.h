// A general undo manager: closures registered per target, grouped into named undo steps (one per
// event-loop turn by default), with redo registered automatically while undoing. Owned by whatever
// offers undo (a context, a layout); lives on one thread and needs that thread's event loop for the
// automatic grouping. Main thread only in practice.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <vector>

class UndoManager : public QObject
{
    Q_OBJECT

public:
    using Action = std::function<void()>;

    explicit UndoManager(QObject *parent = nullptr);
    ~UndoManager() override;

    // Registration. `target` only identifies the actions so that they can be removed together
    // (`removeAllActions(target)`); it is never dereferenced and may be null. Registering while undo
    // registration is disabled does nothing. Outside undo and redo, a registration clears the redo
    // stack; while undoing it goes to the redo stack, while redoing to the undo stack.
    void registerUndo(const void *target, Action action);
    // Names the step being built (the open group, or the one being made by undo/redo).
    void setActionName(const QString &name);

    // Grouping. Groups nest; the outermost group is one undo step. With `groupsByEvent` (the default)
    // a registration outside any group opens one that closes when control returns to the event loop.
    void beginUndoGrouping();
    void endUndoGrouping();
    int groupingLevel() const;
    bool groupsByEvent() const { return m_groupsByEvent; }
    void setGroupsByEvent(bool value);

    // Registration switch; calls nest (two disables need two enables).
    void disableUndoRegistration();
    void enableUndoRegistration();
    bool isUndoRegistrationEnabled() const { return m_disableCount == 0; }

    bool canUndo() const;
    bool canRedo() const;
    // Runs the last step's actions in reverse order. An event group still open is closed first;
    // undoing inside an explicit group is a programming error.
    void undo();
    void redo();
    bool isUndoing() const { return m_state == State::Undoing; }
    bool isRedoing() const { return m_state == State::Redoing; }
    // Called by the first action of a step being undone or redone that could not do its work and
    // changed nothing (a save that found the disk full): the step's other actions are not run, what was
    // registered meanwhile is dropped, and the step goes back whole to its stack, to be tried again.
    void keepStep();

    QString undoActionName() const;
    QString redoActionName() const;
    int undoCount() const;
    int redoCount() const { return int(m_redoStack.size()); }

    // The number of steps kept; 0 keeps all. The oldest steps go first.
    int levelsOfUndo() const { return m_levelsOfUndo; }
    void setLevelsOfUndo(int levels);

    void removeAllActions();
    // Drops every action registered for `target`; steps left empty disappear.
    void removeAllActions(const void *target);

signals:
    // Before a registration or a grouping change, so observers (a context) can record pending work first.
    void checkpoint();
    void didOpenUndoGroup();
    void willCloseUndoGroup();
    void didCloseUndoGroup();
    void willUndo();
    void didUndo();
    void willRedo();
    void didRedo();
    // The stacks, their names or canUndo/canRedo may have changed.
    void changed();

private:
    enum class State { Normal, Undoing, Redoing };
    struct Entry {
        const void *target;
        Action action;
    };
    struct Group {
        QString name;
        std::vector<Entry> entries;
    };

    void openGroup(bool byEvent);
    void closeGroup();
    void scheduleEventGroupClose();
    void closeEventGroup();
    void push(std::vector<Group> &stack, Group group);
    void run(std::vector<Group> &from, State state);

    std::vector<Group> m_undoStack;
    std::vector<Group> m_redoStack;
    Group m_open;                 // the group being built while m_level > 0
    int m_level = 0;
    bool m_openedByEvent = false; // the outermost open group closes at the end of the event-loop turn
    bool m_closeScheduled = false;
    bool m_groupsByEvent = true;
    int m_disableCount = 0;
    int m_levelsOfUndo = 0;
    State m_state = State::Normal;
    // While a step's actions run: how many have run, and whether one asked to keep the step.
    int m_actionsRun = 0;
    bool m_keepsStep = false;
};
