/*
 * Routes named commands for one window through a chain of responders and keeps the window's
 * actions enabled to match. The chain starts at the focused widget, or at the window when focus
 * lies outside it, and walks up to the window. At each widget it adds the widget itself if it is a
 * responder, or else a built-in wrapper for line edits, text views and lists, and then any
 * controller attached to that widget. Window responders follow, then application-wide ones. Each
 * command gets one action that dispatches through perform. Actions are revalidated when a watched
 * menu is about to show, when focus moves inside the window, on shortcut overrides and after each
 * command. A responder's destructor calls forgetResponder, which removes it from every list.
 */
#include "ViewsAndControls/Commands/CommandRouter.h"

#include "Platform/Foundation/StringTables.h"
#include "ViewsAndControls/Commands/StandardCommands.h"
#include "ViewsAndControls/Controls/Icons.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

using namespace StandardCommands;

namespace {

// Dynamic property names. The first lets any widget find its window's router; the second ties a
// view to its controller.
const char *const kRouterProperty = "ambrel_commandRouter";
const char *const kViewResponderProperty = "ambrel_viewResponder";

// Kept for the life of the process (never destroyed), since responders may outlive static data.
QList<CommandResponder *> &applicationResponders()
{
    static auto *responders = new QList<CommandResponder *>;
    return *responders;
}

QList<CommandRouter *> &routers()
{
    static auto *all = new QList<CommandRouter *>;
    return *all;
}

// The views each controller follows, so that a controller going away can leave them.
QHash<CommandResponder *, QList<QPointer<QWidget>>> &viewsOfResponders()
{
    // Keyed by raw pointer. The views are held as QPointer so that views destroyed since are seen
    // as null and can be dropped.
    static auto *views = new QHash<CommandResponder *, QList<QPointer<QWidget>>>;
    return *views;
}

// A field's own undo and redo read plainly: the step names of the window's undo do not apply to it.
bool validateFieldUndo(const QString &command, QAction *action)
{
    // The text is set only when there is an action. The return value is always true and callers
    // ignore it.
    if (action && (command == kUndo || command == kRedo))
        action->setText(localizedAppString(command == kUndo ? QStringLiteral("Undo") : QStringLiteral("Redo")));
    return true;
}

// The editing commands of a line edit.
class LineEditResponder : public CommandResponder
{
public:
    explicit LineEditResponder(QLineEdit *field) : m_field(field) { }

    bool respondsToCommand(const QString &command) const override
    {
        // Undo and redo go on to the window's undo while the field has nothing of its own to undo.
        if (command == kUndo)
            return m_field->isUndoAvailable();
        if (command == kRedo)
            return m_field->isRedoAvailable();
        // Any other command passes on up the chain.
        return command == kCut || command == kCopy || command == kPaste || command == kDelete || command == kSelectAll;
    }
    bool validateCommand(const QString &command, QAction *action) override
    {
        validateFieldUndo(command, action);
        const bool editable = !m_field->isReadOnly();
        const bool selected = m_field->hasSelectedText();
        if (command == kCut || command == kDelete)
            return editable && selected;
        if (command == kCopy)
            return selected && m_field->echoMode() == QLineEdit::Normal;
        if (command == kPaste)
            return editable && QApplication::clipboard()->mimeData() && QApplication::clipboard()->mimeData()->hasText();
        if (command == kSelectAll)
            return !m_field->text().isEmpty();
        return true;
    }
    void performCommand(const QString &command, QAction *) override
    {
        if (command == kUndo) m_field->undo();
        else if (command == kRedo) m_field->redo();
        else if (command == kCut) m_field->cut();
        else if (command == kCopy) m_field->copy();
        else if (command == kPaste) m_field->paste();
        else if (command == kDelete) m_field->del();
        else if (command == kSelectAll) m_field->selectAll();
    }

private:
    QLineEdit *m_field;
};

// The editing commands of the two text views, which share their document's undo.
template<class View> class TextViewResponder : public CommandResponder
{
public:
    explicit TextViewResponder(View *view) : m_view(view) { }

    bool respondsToCommand(const QString &command) const override
    {
        // Both view types keep undo on their document, so availability is read there.
        if (command == kUndo)
            return m_view->document()->isUndoAvailable();
        if (command == kRedo)
            return m_view->document()->isRedoAvailable();
        return command == kCut || command == kCopy || command == kPaste || command == kDelete || command == kSelectAll;
    }
    bool validateCommand(const QString &command, QAction *action) override
    {
        validateFieldUndo(command, action);
        const bool editable = !m_view->isReadOnly();
        const bool selected = m_view->textCursor().hasSelection();
        if (command == kCut || command == kDelete)
            return editable && selected;
        if (command == kCopy)
            return selected;
        if (command == kPaste)
            return editable && m_view->canPaste();
        // Unlike the line edit, Select All is always valid in a text view.
        return true;
    }
    void performCommand(const QString &command, QAction *) override
    {
        if (command == kUndo) m_view->undo();
        else if (command == kRedo) m_view->redo();
        else if (command == kCut) m_view->cut();
        else if (command == kCopy) m_view->copy();
        else if (command == kPaste) m_view->paste();
        else if (command == kDelete) m_view->textCursor().removeSelectedText();
        else if (command == kSelectAll) m_view->selectAll();
    }

private:
    View *m_view;
};

// Select All in lists that allow several rows.
class ItemViewResponder : public CommandResponder
{
public:
    explicit ItemViewResponder(QAbstractItemView *view) : m_view(view) { }

    bool respondsToCommand(const QString &command) const override
    {
        const auto mode = m_view->selectionMode();
        // Only Select All is claimed, and only for lists that allow several rows. Single-selection
        // lists pass it on.
        return command == kSelectAll
            && (mode == QAbstractItemView::ExtendedSelection || mode == QAbstractItemView::MultiSelection);
    }
    void performCommand(const QString &, QAction *) override { m_view->selectAll(); }

private:
    QAbstractItemView *m_view;
};

// A new wrapper is made on every call; chain keeps it alive. Any other widget gives null and adds
// nothing to the chain.
std::shared_ptr<CommandResponder> standardResponder(QWidget *widget)
{
    if (auto *field = qobject_cast<QLineEdit *>(widget))
        return std::make_shared<LineEditResponder>(field);
    if (auto *text = qobject_cast<QPlainTextEdit *>(widget))
        return std::make_shared<TextViewResponder<QPlainTextEdit>>(text);
    if (auto *text = qobject_cast<QTextEdit *>(widget))
        return std::make_shared<TextViewResponder<QTextEdit>>(text);
    if (auto *view = qobject_cast<QAbstractItemView *>(widget))
        return std::make_shared<ItemViewResponder>(view);
    return nullptr;
}

// The platform's keys for a standard command; where its theme binds none (a desktop without GNOME or
// KDE settings has no Save As and no Quit key), the keys Linux desktops use for them.
QList<QKeySequence> standardShortcuts(QKeySequence::StandardKey key)
{
    // For example, when the theme binds nothing to SaveAs, Ctrl+Shift+S is used.
    const QList<QKeySequence> bound = QKeySequence::keyBindings(key);
    if (!bound.isEmpty())
        return bound;
    switch (key) {
    case QKeySequence::SaveAs:
        return { QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S) };
    case QKeySequence::Quit:
        return { QKeySequence(Qt::CTRL | Qt::Key_Q) };
    default:
        // Any other key with no theme binding gets no shortcut.
        return {};
    }
}

} // namespace

CommandRouter::CommandRouter(QWidget *window)
    : QObject(window)
    , m_window(window)
{
    // The router is registered so that forgetResponder can remove a dying responder from every
    // window's list.
    routers().append(this);
    // Stored as a QObject on the top-level window, so forWidget can reach the router from any
    // child through window().
    window->setProperty(kRouterProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    // The filter catches ShortcutOverride before Qt matches shortcuts; see eventFilter.
    window->installEventFilter(this);
    // Focus changes in other windows are ignored. Within this window the enabled states are
    // brought up to date.
    m_focusConnection = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (now && m_window && (now == m_window || m_window->isAncestorOf(now)))
            validateActions();
    });
}

CommandRouter::~CommandRouter()
{
    routers().removeAll(this);
    // The focus connection is cut here, before the QObject base is torn down, so the lambda cannot
    // run on a partly destroyed router.
    disconnect(m_focusConnection);
}

CommandRouter *CommandRouter::forWidget(const QWidget *widget)
{
    if (!widget)
        return nullptr;
    // A window without a router gives a null QObject, and the cast of null is null.
    return qobject_cast<CommandRouter *>(widget->window()->property(kRouterProperty).value<QObject *>());
}

QAction *CommandRouter::action(const QString &command, const QString &text, const QKeySequence &shortcut)
{
    // Each command has one action. Later calls return it as it is and ignore their text and
    // shortcut.
    if (QAction *existing = m_actions.value(command))
        return existing;
    const Description standard = describe(command);
    auto *action = new QAction(this);
    action->setObjectName(command);
    // An empty described text marks a command with no standard description. It takes the caller's
    // text and shortcut instead.
    if (!standard.text.isEmpty()) {
        action->setText(localizedAppString(standard.text));
        action->setShortcuts(standardShortcuts(standard.key));
        action->setIcon(Icons::icon(standard.iconName));
    } else {
        action->setText(text);
        action->setShortcut(shortcut);
    }
    // Shortcuts work anywhere in the window, also while a dialog-less child has the focus.
    action->setShortcutContext(Qt::WindowShortcut);
    m_window->addAction(action);
    // The action is passed as the sender so the target can read it.
    connect(action, &QAction::triggered, this, [this, command, action] { perform(command, action); });
    m_actions.insert(command, action);
    return action;
}

void CommandRouter::watchMenu(QMenu *menu)
{
    connect(menu, &QMenu::aboutToShow, this, &CommandRouter::validateActions);
}

void CommandRouter::setViewResponder(QWidget *view, CommandResponder *responder)
{
    // The view is first removed from the list of the controller it had before. Views already
    // destroyed are dropped at the same time, and an emptied entry is erased.
    if (CommandResponder *former = viewResponder(view)) {
        const auto views = viewsOfResponders().find(former);
        if (views != viewsOfResponders().end()) {
            views->removeAll(view);
            views->removeAll(nullptr);
            if (views->isEmpty())
                viewsOfResponders().erase(views);
        }
    }
    // Kept as an untyped pointer because responders are not QObjects. The property does not own
    // the responder.
    view->setProperty(kViewResponderProperty, QVariant::fromValue(static_cast<void *>(responder)));
    if (responder)
        viewsOfResponders()[responder].append(view);
}

void CommandRouter::forgetResponder(CommandResponder *responder)
{
    applicationResponders().removeAll(responder);
    for (CommandRouter *router : std::as_const(routers()))
        router->m_windowResponders.removeAll(responder);
    // take removes the whole entry. Only views whose property still points at this responder are
    // cleared, since a view may have been given another controller since.
    const QList<QPointer<QWidget>> views = viewsOfResponders().take(responder);
    for (const QPointer<QWidget> &view : views) {
        if (view && viewResponder(view) == responder)
            view->setProperty(kViewResponderProperty, QVariant());
    }
}

CommandResponder::~CommandResponder()
{
    // Every responder passes through here on destruction, so no chain or view property keeps a
    // pointer to it.
    CommandRouter::forgetResponder(this);
}

CommandResponder *CommandRouter::viewResponder(const QWidget *view)
{
    // A view without the property gives null.
    return static_cast<CommandResponder *>(view->property(kViewResponderProperty).value<void *>());
}

void CommandRouter::addWindowResponder(CommandResponder *responder)
{
    // Duplicates are kept out, and responders are asked in the order they were added.
    if (!m_windowResponders.contains(responder))
        m_windowResponders.append(responder);
}

void CommandRouter::removeWindowResponder(CommandResponder *responder)
{
    m_windowResponders.removeAll(responder);
}

void CommandRouter::addApplicationResponder(CommandResponder *responder)
{
    if (!applicationResponders().contains(responder))
        applicationResponders().append(responder);
}

void CommandRouter::removeApplicationResponder(CommandResponder *responder)
{
    applicationResponders().removeAll(responder);
}

QList<CommandResponder *> CommandRouter::chain() const
{
    QList<CommandResponder *> responders;
    // The cache owns the wrappers made below. Raw pointers to them in the returned list stay valid
    // until the next call to chain() replaces the cache.
    m_widgetResponders.clear();
    QWidget *focus = QApplication::focusWidget();
    // With focus in another window, or nowhere, the chain starts at the window itself.
    if (!m_window || !focus || !(focus == m_window || m_window->isAncestorOf(focus)))
        focus = m_window;
    for (QWidget *widget = focus; widget; widget = widget->parentWidget()) {
        // A widget that is itself a responder takes precedence over a built-in wrapper.
        // dynamic_cast is used because CommandResponder is not a QObject.
        if (auto *own = dynamic_cast<CommandResponder *>(widget))
            responders.append(own);
        else if (std::shared_ptr<CommandResponder> standard = standardResponder(widget)) {
            m_widgetResponders.insert(widget, standard);
            responders.append(standard.get());
        }
        // A view's controller comes right after the view, ahead of that view's parents.
        if (CommandResponder *controller = viewResponder(widget))
            responders.append(controller);
        // The walk stops at this window and does not go on to any widget it is parented to.
        if (widget == m_window)
            break;
    }
    responders.append(m_windowResponders);
    responders.append(applicationResponders());
    return responders;
}

CommandResponder *CommandRouter::targetForCommand(const QString &command) const
{
    // The first responder that claims the command wins. For example, Undo in a line edit with
    // nothing to undo is not claimed and falls through to the window's responders.
    for (CommandResponder *responder : chain()) {
        if (responder->respondsToCommand(command))
            return responder;
    }
    return nullptr;
}

bool CommandRouter::perform(const QString &command, QAction *sender)
{
    CommandResponder *target = targetForCommand(command);
    // Validated again at the last moment: a shortcut may come before anything revalidated the action.
    if (!target || !target->validateCommand(command, sender))
        return false;
    target->performCommand(command, sender);
    // The command may have changed selection, undo or clipboard state, so every action is
    // revalidated.
    validateActions();
    return true;
}

void CommandRouter::validateActions()
{
    for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
        CommandResponder *target = targetForCommand(it.key());
        // targetForCommand builds the chain again for each action. validateCommand may also change
        // the action's text or check state.
        it.value()->setEnabled(target && target->validateCommand(it.key(), it.value()));
    }
}

bool CommandRouter::eventFilter(QObject *watched, QEvent *event)
{
    // Before Qt matches a shortcut against the actions, they are brought up to date; a focused field that
    // takes the key itself (Ctrl+Z in a line edit) has already accepted the event and it never gets here.
    if (watched == m_window && event->type() == QEvent::ShortcutOverride)
        validateActions();
    // The event is never consumed here, so Qt's own shortcut handling still runs.
    return QObject::eventFilter(watched, event);
}
