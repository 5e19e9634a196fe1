/*
 * Checks CommandRouter's responder chain. A command goes first to the responders set on the
 * focused widget and its ancestors, then to the window's responders, then to the application's.
 * The tests also cover menu validation on aboutToShow, the standard actions and their shortcuts,
 * the focused field taking editing commands, UndoResponder labelling and running the context's
 * undo, and DelayedCalls scheduling and cancelling calls by key. Application responders are
 * registered statically, so each test that adds one removes it before it ends. CommandWindow
 * builds a shown, active window with a panel holding one field and a second field outside the
 * panel, which lets focus move in or out of the panel.
 */
#include "ViewsAndControls/Commands/CommandRouter.h"

#include "Model/Entities/MOItem.h"
#include "Model/ModelFixture.h"
#include "ViewsAndControls/Commands/DelayedCalls.h"
#include "ViewsAndControls/Commands/StandardCommands.h"
#include "ViewsAndControls/Commands/UndoResponder.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

namespace {

// A responder that takes the commands it is given and records what it performed.
class RecordingResponder : public CommandResponder
{
public:
    // The log is held by reference, so it must outlive the responder.
    RecordingResponder(QString name, QStringList commands, QStringList &log)
        : m_name(std::move(name)), m_commands(std::move(commands)), m_log(log)
    { }

    bool respondsToCommand(const QString &command) const override { return m_commands.contains(command); }
    // Allows or forbids every command at once, through enabled.
    bool validateCommand(const QString &, QAction *) override { return enabled; }
    // Each command performed is logged as "name:command", for example "panel:addDocument".
    void performCommand(const QString &command, QAction *) override { m_log.append(m_name + u':' + command); }

    bool enabled = true;

private:
    QString m_name;
    QStringList m_commands;
    QStringList &m_log;
};

// A window with a panel holding a field, and a second field beside the panel.
struct CommandWindow
{
    CommandWindow()
    {
        auto *central = new QWidget(&window);
        auto *layout = new QVBoxLayout(central);
        panel = new QWidget(central);
        auto *panelLayout = new QVBoxLayout(panel);
        field = new QLineEdit(panel);
        panelLayout->addWidget(field);
        layout->addWidget(panel);
        other = new QLineEdit(central);
        layout->addWidget(other);
        window.setCentralWidget(central);
        // The router is a child of the window and is destroyed with it.
        router = new CommandRouter(&window);
        window.show();
        // The window is shown and made active so that setFocus in the tests actually moves focus.
        QApplication::setActiveWindow(&window);
    }

    QMainWindow window;
    QWidget *panel;
    QLineEdit *field;
    QLineEdit *other;
    CommandRouter *router;
};

} // namespace

TEST(CommandRouter, Command_GoesToTheFirstResponderAlongTheChain)
{
    CommandWindow w;
    QStringList log;
    RecordingResponder panelController(QStringLiteral("panel"), {QStringLiteral("addDocument"), QStringLiteral("print")}, log);
    RecordingResponder windowController(QStringLiteral("window"), {QStringLiteral("addDocument"), QStringLiteral("export")}, log);
    RecordingResponder application(QStringLiteral("app"), {QStringLiteral("export"), QStringLiteral("newDatabase")}, log);
    CommandRouter::setViewResponder(w.panel, &panelController);
    w.router->addWindowResponder(&windowController);
    CommandRouter::addApplicationResponder(&application);

    w.field->setFocus();
    // Both the panel and the window take addDocument, and the panel comes first in the chain.
    // export is taken by the window and the application, and the window comes first. Only the
    // application takes newDatabase.
    EXPECT_TRUE(w.router->perform(QStringLiteral("addDocument")));
    EXPECT_TRUE(w.router->perform(QStringLiteral("export")));
    EXPECT_TRUE(w.router->perform(QStringLiteral("newDatabase")));
    // Outside the panel its controller is not in the chain.
    w.other->setFocus();
    EXPECT_TRUE(w.router->perform(QStringLiteral("addDocument")));
    // Only the panel's controller takes print, and it is out of the chain now, so nothing performs
    // the command.
    EXPECT_FALSE(w.router->perform(QStringLiteral("print")));

    EXPECT_EQ(log, (QStringList{"panel:addDocument", "window:export", "app:newDatabase", "window:addDocument"}));
    // Unregisters the application responder, which lives on the stack, so later tests do not reach
    // it.
    CommandRouter::removeApplicationResponder(&application);
}

TEST(CommandRouter, ReplacingAViewsController_PutsTheNewOneInTheChainInItsPlace)
{
    CommandWindow w;
    QStringList log;
    RecordingResponder first(QStringLiteral("first"), {QStringLiteral("print")}, log);
    RecordingResponder second(QStringLiteral("second"), {QStringLiteral("print")}, log);
    RecordingResponder window(QStringLiteral("window"), {QStringLiteral("print")}, log);
    w.router->addWindowResponder(&window);
    CommandRouter::setViewResponder(w.panel, &first);
    // The second controller replaces the first for the same view.
    CommandRouter::setViewResponder(w.panel, &second);
    w.field->setFocus();

    EXPECT_EQ(w.router->targetForCommand(QStringLiteral("print")), &second);
    // Setting null removes the view's controller, so print falls through to the window.
    CommandRouter::setViewResponder(w.panel, nullptr);
    EXPECT_EQ(w.router->targetForCommand(QStringLiteral("print")), &window);
}

TEST(CommandRouter, ControllersDestroyedBeforeTheirViewsAndWindows_LeaveTheChain)
{
    CommandWindow w;
    QStringList log;
    RecordingResponder application(QStringLiteral("application"), {QStringLiteral("print")}, log);
    CommandRouter::addApplicationResponder(&application);
    auto view = std::make_unique<RecordingResponder>(QStringLiteral("view"), QStringList{QStringLiteral("print")}, log);
    auto window = std::make_unique<RecordingResponder>(QStringLiteral("window"), QStringList{QStringLiteral("print")}, log);
    auto delegate = std::make_unique<RecordingResponder>(QStringLiteral("delegate"), QStringList{QStringLiteral("print")}, log);
    CommandRouter::setViewResponder(w.panel, view.get());
    w.router->addWindowResponder(window.get());
    CommandRouter::addApplicationResponder(delegate.get());
    w.field->setFocus();
    ASSERT_EQ(w.router->targetForCommand(QStringLiteral("print")), view.get());

    // Destroying a view's controller clears it from its view without a call to setViewResponder.
    view.reset();
    EXPECT_EQ(CommandRouter::viewResponder(w.panel), nullptr);
    EXPECT_EQ(w.router->targetForCommand(QStringLiteral("print")), window.get());
    window.reset();
    delegate.reset();
    // The destroyed window and delegate responders are not reached; only the application responder
    // still registered performs print.
    EXPECT_TRUE(w.router->perform(QStringLiteral("print")));
    EXPECT_EQ(log, QStringList{QStringLiteral("application:print")});
    CommandRouter::removeApplicationResponder(&application);
}

TEST(CommandRouter, MenuValidation_EnablesActionsAsTheirTargetsSay)
{
    CommandWindow w;
    QStringList log;
    RecordingResponder controller(QStringLiteral("window"), {QStringLiteral("print")}, log);
    w.router->addWindowResponder(&controller);
    QMenu menu;
    QAction *print = w.router->action(QStringLiteral("print"), QStringLiteral("Print"));
    // No responder takes this command, so its action can never be enabled.
    QAction *orphan = w.router->action(QStringLiteral("nobodyTakesThis"), QStringLiteral("Orphan"));
    menu.addAction(print);
    menu.addAction(orphan);
    w.router->watchMenu(&menu);

    controller.enabled = false;
    // Emitting the signal by hand stands in for opening the menu, which is when the watched
    // actions are validated.
    emit menu.aboutToShow();
    // print has a target, but that target refuses it. orphan has no target at all. Both must end
    // up disabled.
    EXPECT_FALSE(print->isEnabled());
    EXPECT_FALSE(orphan->isEnabled());

    controller.enabled = true;
    emit menu.aboutToShow();
    EXPECT_TRUE(print->isEnabled());
    // Triggering the action performs its command on the target it was validated against.
    print->trigger();
    EXPECT_EQ(log, QStringList{"window:print"});
}

TEST(CommandRouter, StandardCommands_ComeWithTheDesktopsShortcuts)
{
    CommandWindow w;
    const struct {
        QString command;
        QKeySequence::StandardKey key;
    } cases[] = {
        {StandardCommands::kNew, QKeySequence::New},   {StandardCommands::kSave, QKeySequence::Save},
        {StandardCommands::kUndo, QKeySequence::Undo}, {StandardCommands::kRedo, QKeySequence::Redo},
        {StandardCommands::kFind, QKeySequence::Find}, {StandardCommands::kCopy, QKeySequence::Copy},
        {StandardCommands::kSelectAll, QKeySequence::SelectAll}, {StandardCommands::kPrint, QKeySequence::Print},
    };
    for (const auto &c : cases) {
        QAction *action = w.router->action(c.command);
        // With no title given, a standard command's action still gets the platform's shortcuts for
        // that key and a non-empty title.
        EXPECT_EQ(action->shortcuts(), QKeySequence::keyBindings(c.key)) << c.command.toStdString();
        EXPECT_FALSE(action->text().isEmpty());
    }
    // Asking for the same command twice returns the same action.
    EXPECT_EQ(w.router->action(StandardCommands::kUndo), w.router->action(StandardCommands::kUndo));
}

TEST(CommandRouter, ShortcutOfACommand_ReachesItsResponderEvenBeforeAnyValidation)
{
    CommandWindow w;
    QStringList log;
    RecordingResponder controller(QStringLiteral("window"), {StandardCommands::kFind}, log);
    w.router->addWindowResponder(&controller);
    QAction *find = w.router->action(StandardCommands::kFind);
    // The action is disabled by hand before any validation has run.
    find->setEnabled(false); // stale state from an earlier validation
    w.other->setFocus();

    // value(0) takes the platform's first binding for Find, and the key press below uses its first
    // key combination.
    const QKeySequence shortcut = QKeySequence::keyBindings(QKeySequence::Find).value(0);
    QTest::keyClick(w.other, shortcut[0].key(), shortcut[0].keyboardModifiers());

    // The logged entry shows that the command string of kFind is "find".
    EXPECT_EQ(log, QStringList{"window:find"});
}

TEST(CommandRouter, FocusedField_TakesTheEditingCommands)
{
    CommandWindow w;
    w.field->setText(QStringLiteral("Invoice"));
    w.field->setFocus();
    w.field->selectAll();

    // Cut takes the whole selected text, and undo is handled by the field's own undo, which
    // restores the text.
    EXPECT_TRUE(w.router->perform(StandardCommands::kCut));
    EXPECT_EQ(w.field->text(), QString());
    EXPECT_TRUE(w.router->perform(StandardCommands::kUndo));
    EXPECT_EQ(w.field->text(), QStringLiteral("Invoice"));
    QAction *cut = w.router->action(StandardCommands::kCut);
    w.field->deselect();
    w.router->validateActions();
    // Once nothing is selected, validation disables Cut, because the field has nothing to cut.
    EXPECT_FALSE(cut->isEnabled());
}

class UndoResponderTest : public ModelTest
{ };

TEST_F(UndoResponderTest, EditUndo_FollowsTheWindowsContextWithTheStepsName)
{
    CommandWindow w;
    // The undo manager is read through a function each time, not stored.
    UndoResponder undo([this] { return context->undoManager(); });
    w.router->addWindowResponder(&undo);
    QAction *undoAction = w.router->action(StandardCommands::kUndo);
    QAction *redoAction = w.router->action(StandardCommands::kRedo);
    // Pending events run before the undo stack is cleared, so the only step left below is the
    // insertion.
    QCoreApplication::processEvents();
    context->undoManager()->removeAllActions();
    // Focus goes to the window, not a field, so no field takes Undo and the UndoResponder does.
    w.window.setFocus();

    MOItem *item = insert<MOItem>();
    item->setTitle(QStringLiteral("Chair"));
    context->undoManager()->setActionName(QStringLiteral("New Item"));
    QCoreApplication::processEvents();
    w.router->validateActions();
    EXPECT_TRUE(undoAction->isEnabled());
    EXPECT_EQ(undoAction->text(), QStringLiteral("Undo New Item"));
    EXPECT_FALSE(redoAction->isEnabled());
    // With no step to redo, the title is plain "Redo". With one, the step's name is added, as in
    // "Undo New Item".
    EXPECT_EQ(redoAction->text(), QStringLiteral("Redo"));

    undoAction->trigger();
    // Undoing the insertion makes the item invalid.
    EXPECT_FALSE(item->isValid());
    EXPECT_FALSE(undoAction->isEnabled());
    EXPECT_TRUE(redoAction->isEnabled());
    EXPECT_EQ(redoAction->text(), QStringLiteral("Redo New Item"));
}

TEST_F(UndoResponderTest, FieldWithItsOwnTyping_UndoesThatBeforeTheContext)
{
    CommandWindow w;
    UndoResponder undo([this] { return context->undoManager(); });
    w.router->addWindowResponder(&undo);
    MOItem *item = insert<MOItem>();
    QCoreApplication::processEvents();
    w.field->setFocus();
    QTest::keyClicks(w.field, QStringLiteral("abc"));

    // While the field has typing it can undo, the field takes Undo instead of the context's
    // responder, so the item stays valid.
    EXPECT_EQ(w.router->targetForCommand(StandardCommands::kUndo) == &undo, false);
    EXPECT_TRUE(w.router->perform(StandardCommands::kUndo));
    EXPECT_TRUE(item->isValid());

    w.field->setFocus();
    // The field's own undo is used up here, which hands Undo back to the context.
    while (w.field->isUndoAvailable())
        w.field->undo();
    EXPECT_EQ(w.router->targetForCommand(StandardCommands::kUndo), &undo);
}

TEST(DelayedCalls, LaterCallUnderTheSameKey_ReplacesThePendingOne)
{
    DelayedCalls calls;
    QStringList ran;
    calls.schedule(QStringLiteral("select"), 0, [&] { ran.append(QStringLiteral("first")); });
    // Scheduling again under "select" replaces the first call. "sync" is cancelled before it can
    // run. A delay of 0 still waits for the event loop, which qWait turns.
    calls.schedule(QStringLiteral("select"), 0, [&] { ran.append(QStringLiteral("second")); });
    calls.schedule(QStringLiteral("sync"), 0, [&] { ran.append(QStringLiteral("sync")); });
    calls.cancel(QStringLiteral("sync"));
    EXPECT_TRUE(calls.isPending(QStringLiteral("select")));

    QTest::qWait(20);

    EXPECT_EQ(ran, QStringList{"second"});
    EXPECT_FALSE(calls.isPending(QStringLiteral("select")));
}

// A cancelled call lets go of what it holds at once, before the event loop turns again: a window's
// context may go right after its panes cancel their calls. A call may cancel the others as it runs.
TEST(DelayedCalls, CancelledCalls_LetGoOfWhatTheyHoldAtOnce)
{
    DelayedCalls calls;
    const auto held = std::make_shared<int>(0);
    const auto holding = [&held] { return [held] { ++*held; }; };
    calls.schedule(QStringLiteral("select"), 0, holding());
    calls.schedule(QStringLiteral("sync"), 0, holding());
    calls.schedule(QStringLiteral("count"), 0, holding());
    // Four owners at this point: held itself plus a copy in each of the three pending calls.
    ASSERT_EQ(held.use_count(), 4);
    calls.cancel(QStringLiteral("select"));
    // Cancelling one call releases its copy at once, leaving 3. cancelAll then releases the other
    // two, leaving 1.
    EXPECT_EQ(held.use_count(), 3);
    calls.cancelAll();
    EXPECT_EQ(held.use_count(), 1);
    EXPECT_FALSE(calls.isPending(QStringLiteral("sync")));

    // This call shares held and cancels every other call while it runs.
    calls.schedule(QStringLiteral("close"), 0, [&calls, held] {
        ++*held;
        calls.cancelAll();
    });
    calls.schedule(QStringLiteral("later"), 0, holding());
    QTest::qWait(20);
    // The cancelled calls never ran, so held was still 0. Only "close" added one, which means it
    // ran before "later" and cancelled it.
    EXPECT_EQ(*held, 1) << "only the call that cancelled the other ran";
    EXPECT_FALSE(calls.isPending(QStringLiteral("later")));
}
