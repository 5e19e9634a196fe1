/*
 * Keeps undo and redo as stacks of named groups of closures. Registrations go into m_open, the
 * group being built. openGroup and closeGroup nest through m_level, and only closing the outermost
 * group moves a nonempty group onto a stack, which m_state chooses. undo and redo pop a step, set
 * m_state, open a fresh group and run the step's closures last-first, so the inverses they
 * register form the opposite step. A group opened by a registration outside any group is closed by
 * a zero-delay timer once control returns to the event loop.
 */
#include "Platform/Undo/UndoManager.h"

#include "Platform/Core/Assert.h"

#include <QTimer>

#include <algorithm>

UndoManager::UndoManager(QObject *parent)
    : QObject(parent)
{
}

UndoManager::~UndoManager() = default;

void UndoManager::registerUndo(const void *target, Action action)
{
    AMBREL_ASSERT(action, "undo action is empty");
    if (!isUndoRegistrationEnabled())
        return;
    // Emitted before the group or stacks change, so observers can record pending work before this
    // action is registered.
    emit checkpoint();
    // In Normal state this opens a group that closes at the end of the event-loop turn; during
    // undo or redo, run() has already opened one.
    if (m_level == 0) {
        AMBREL_ASSERT(m_groupsByEvent || m_state != State::Normal, "undo registration outside any group");
        openGroup(m_state == State::Normal);
    }
    // Only a new change clears redo; while redoing, registrations land on the undo stack and the
    // remaining redo steps survive.
    if (m_state == State::Normal && !m_redoStack.empty()) {
        m_redoStack.clear();
    }
    m_open.entries.push_back({target, std::move(action)});
    emit changed();
}

void UndoManager::setActionName(const QString &name)
{
    // At level 0 the last finished step is renamed, but not while undoing or redoing, where the
    // step being made is m_open.
    if (m_level > 0)
        m_open.name = name;
    else if (!m_undoStack.empty() && m_state == State::Normal)
        m_undoStack.back().name = name;
    emit changed();
}

void UndoManager::beginUndoGrouping()
{
    emit checkpoint();
    openGroup(false);
}

void UndoManager::endUndoGrouping()
{
    AMBREL_ASSERT(m_level > 0, "endUndoGrouping without beginUndoGrouping");
    emit checkpoint();
    // The event group closes itself at the end of the turn; only explicit groups are ended here.
    AMBREL_ASSERT(!(m_level == 1 && m_openedByEvent), "endUndoGrouping without beginUndoGrouping");
    closeGroup();
    // closeEventGroup does nothing while an explicit group is nested, so the close timer may have
    // fired in vain; this schedules the close again now that only the event group is left.
    if (m_level == 1 && m_openedByEvent)
        scheduleEventGroupClose();
}

int UndoManager::groupingLevel() const
{
    return m_level;
}

void UndoManager::setGroupsByEvent(bool value)
{
    m_groupsByEvent = value;
}

void UndoManager::disableUndoRegistration()
{
    ++m_disableCount;
}

void UndoManager::enableUndoRegistration()
{
    AMBREL_ASSERT(m_disableCount > 0, "enableUndoRegistration without disableUndoRegistration");
    --m_disableCount;
}

bool UndoManager::canUndo() const
{
    return undoCount() > 0;
}

bool UndoManager::canRedo() const
{
    return !m_redoStack.empty();
}

int UndoManager::undoCount() const
{
    // An event group still open counts: undo() closes it first.
    const bool openStep = m_level == 1 && m_openedByEvent && !m_open.entries.empty();
    // For example, two finished steps plus an event group holding one registration gives 3.
    return int(m_undoStack.size()) + (openStep ? 1 : 0);
}

QString UndoManager::undoActionName() const
{
    if (m_level == 1 && m_openedByEvent && !m_open.entries.empty())
        return m_open.name;
    return m_undoStack.empty() ? QString() : m_undoStack.back().name;
}

QString UndoManager::redoActionName() const
{
    return m_redoStack.empty() ? QString() : m_redoStack.back().name;
}

void UndoManager::undo()
{
    // Closing the event group pushes the step just built, so undo undoes that step rather than the
    // one before it.
    if (m_level == 1 && m_openedByEvent)
        closeEventGroup();
    AMBREL_ASSERT(m_level == 0, "undo inside an open undo group");
    if (m_undoStack.empty())
        return;
    emit willUndo();
    run(m_undoStack, State::Undoing);
    emit didUndo();
}

void UndoManager::redo()
{
    AMBREL_ASSERT(m_level == 0, "redo inside an open undo group");
    if (m_redoStack.empty())
        return;
    emit willRedo();
    run(m_redoStack, State::Redoing);
    emit didRedo();
}

void UndoManager::keepStep()
{
    // Outside a step, or after another action of it ran (which the step's next try would run again),
    // nothing is kept: the step goes as any other does.
    const bool keepable = m_state != State::Normal && m_actionsRun == 0;
    // The flag stops run()'s loop before the next action; a call that is not keepable sets it
    // false, and the step runs on.
    AMBREL_ASSERT_IN_TESTS(keepable, "keepStep outside undo and redo, or after another action of the step ran");
    m_keepsStep = keepable;
}

void UndoManager::run(std::vector<Group> &from, State state)
{
    Group group = std::move(from.back());
    from.pop_back();
    const State previous = m_state;
    m_state = state;
    // The actions register their own inverses into a fresh group, which becomes the opposite step.
    openGroup(false);
    m_open.name = group.name;
    // The destructor runs whether run() returns or an action throws, so either way the group is
    // closed, the state restored and the counters reset.
    struct Restore {
        UndoManager *manager;
        State previous;
        std::vector<Group> &from;
        Group &group;
        ~Restore()
        {
            const bool kept = manager->m_keepsStep;
            manager->m_keepsStep = false;
            manager->m_actionsRun = 0;
            // Names that actions set through setActionName are overwritten: the opposite step
            // keeps the name of the step being run.
            manager->m_open.name = group.name;
            // A kept step drops the inverses registered meanwhile, so closeGroup pushes nothing
            // and the step goes back to the stack it came from.
            if (kept)
                manager->m_open.entries.clear();
            manager->closeGroup();
            // The state is restored only after closeGroup, which picks the redo stack while
            // Undoing and the undo stack in every other state.
            manager->m_state = previous;
            if (kept) {
                from.push_back(std::move(group));
                emit manager->changed();
            }
        }
    } restore{this, previous, from, group};
    for (auto it = group.entries.rbegin(); it != group.entries.rend() && !m_keepsStep; ++it) {
        it->action();
        ++m_actionsRun;
    }
}

void UndoManager::setLevelsOfUndo(int levels)
{
    // Negative levels become 0, meaning no limit, and then nothing is trimmed; with levels 3 and 5
    // undo steps, the 2 oldest are erased.
    m_levelsOfUndo = std::max(0, levels);
    if (m_levelsOfUndo > 0) {
        while (int(m_undoStack.size()) > m_levelsOfUndo)
            m_undoStack.erase(m_undoStack.begin());
        while (int(m_redoStack.size()) > m_levelsOfUndo)
            m_redoStack.erase(m_redoStack.begin());
    }
    emit changed();
}

void UndoManager::removeAllActions()
{
    m_undoStack.clear();
    m_redoStack.clear();
    // Open groups are abandoned with their entries; a pending close timer then finds level 0 and
    // does nothing.
    m_open = {};
    m_level = 0;
    m_openedByEvent = false;
    emit changed();
}

void UndoManager::removeAllActions(const void *target)
{
    auto strip = [target](std::vector<Group> &stack) {
        for (Group &group : stack)
            std::erase_if(group.entries, [target](const Entry &entry) { return entry.target == target; });
        std::erase_if(stack, [](const Group &group) { return group.entries.empty(); });
    };
    strip(m_undoStack);
    strip(m_redoStack);
    // The open group stays open even if this empties it; closeGroup later drops it if it is still
    // empty.
    std::erase_if(m_open.entries, [target](const Entry &entry) { return entry.target == target; });
    emit changed();
}

void UndoManager::openGroup(bool byEvent)
{
    // Only the outermost open resets m_open and decides whether the step closes by event; nested
    // opens only count.
    if (m_level == 0) {
        m_open = {};
        m_openedByEvent = byEvent;
        if (byEvent)
            scheduleEventGroupClose();
    }
    ++m_level;
    emit didOpenUndoGroup();
}

void UndoManager::closeGroup()
{
    emit willCloseUndoGroup();
    --m_level;
    if (m_level == 0) {
        m_openedByEvent = false;
        Group group = std::move(m_open);
        m_open = {};
        // A group with no registrations leaves no step.
        if (!group.entries.empty())
            push(m_state == State::Undoing ? m_redoStack : m_undoStack, std::move(group));
    }
    emit didCloseUndoGroup();
    emit changed();
}

void UndoManager::scheduleEventGroupClose()
{
    if (m_closeScheduled)
        return;
    m_closeScheduled = true;
    // The timer fires when control returns to the event loop; with this manager as context, it is
    // dropped if the manager is destroyed first.
    QTimer::singleShot(0, this, [this] {
        m_closeScheduled = false;
        closeEventGroup();
    });
}

void UndoManager::closeEventGroup()
{
    // Explicit groups still open inside the event group close it when they end.
    if (m_level == 1 && m_openedByEvent)
        closeGroup();
}

void UndoManager::push(std::vector<Group> &stack, Group group)
{
    stack.push_back(std::move(group));
    // With 2 levels, a third push erases the oldest step at the front.
    if (m_levelsOfUndo > 0 && int(stack.size()) > m_levelsOfUndo)
        stack.erase(stack.begin());
}
