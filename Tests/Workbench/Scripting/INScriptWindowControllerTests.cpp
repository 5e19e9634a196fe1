#include "Workbench/Scripting/INScriptWindowController.h"

#include "Model/Entities/MOClient.h"
#include "Platform/Undo/UndoManager.h"
#include "SampleDatabase.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

namespace {

class ScriptConsoleTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Error error;
        ASSERT_TRUE(database.open(&error)) << error.toString().toStdString();
        undo.setGroupsByEvent(false);
        database.context->setUndoManager(&undo);
        console = std::make_unique<INScriptWindowController>(*database.context);
    }

    void TearDown() override { console.reset(); }

    SampleDatabase database;
    UndoManager undo;
    std::unique_ptr<INScriptWindowController> console;
};

// Posts events from a thread of its own after a pause: the main thread is busy with the script then, and
// holds its timers back, so only a poster from outside can play the user.
class LatePoster
{
public:
    void add(QObject *receiver, QEvent *event) { m_events.push_back({ receiver, event }); }
    void start(std::chrono::milliseconds pause)
    {
        m_thread = std::thread([this, pause] {
            std::this_thread::sleep_for(pause);
            for (const auto &[receiver, event] : m_events)
                QCoreApplication::postEvent(receiver, event);
        });
    }
    ~LatePoster()
    {
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    std::vector<std::pair<QObject *, QEvent *>> m_events;
    std::thread m_thread;
};

void addClick(LatePoster &poster, QWidget *widget)
{
    const QPointF centre = QRectF(widget->rect()).center();
    for (const QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
        poster.add(widget, new QMouseEvent(type, centre, widget->mapToGlobal(centre), Qt::LeftButton,
                                           type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                           Qt::NoModifier));
    }
}

// Runs a check on the main thread when its event comes, as posted events do while a script runs.
class PostedCheck : public QObject
{
public:
    explicit PostedCheck(std::function<void()> check)
        : m_check(std::move(check))
    {
    }
    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        m_check();
        return true;
    }

private:
    std::function<void()> m_check;
};

} // namespace

TEST_F(ScriptConsoleTest, LogLinesAndErrors_FollowAPromptMarkInTheOrderTheyCame)
{
    console->setScriptText(QStringLiteral("engine.log('Clients: ' + db.fetch('Client').length); engine.log(2.5);"
                                          "engine.error('careful'); throw 'x'"));
    EXPECT_FALSE(console->run());
    EXPECT_EQ(console->logText(), QStringLiteral(">Clients: 1\n>2.5\n>careful\n>x\n"));

    // Variables stay for the next run; a run's value is not shown.
    console->setScriptText(QStringLiteral("var kept = 41"));
    EXPECT_TRUE(console->run());
    console->setScriptText(QStringLiteral("engine.log(kept + 1); kept"));
    EXPECT_TRUE(console->run());
    EXPECT_TRUE(console->logText().endsWith(QStringLiteral(">x\n>42\n")));
}

TEST_F(ScriptConsoleTest, ARun_IsOneUndoStep)
{
    const QString before = database.client->company();
    console->setScriptText(QStringLiteral("var c = db.fetch('Client')[0]; c.company = 'Renamed'; c.website = 'w.example'"));
    ASSERT_TRUE(console->run()) << console->logText().toStdString();
    EXPECT_EQ(database.client->company(), QStringLiteral("Renamed"));
    EXPECT_EQ(undo.undoCount(), 1);
    undo.undo();
    EXPECT_EQ(database.client->company(), before);
    EXPECT_EQ(database.client->website(), QString());
}

// A script that fails after changing something leaves nothing of its change behind.
TEST_F(ScriptConsoleTest, AFailedRun_IsTakenBackWhole)
{
    const QString before = database.client->company();
    for (const char *script : { "db.fetch('Client')[0].company = 'Half'; throw new Error('stopped')",
                                "db.fetch('Client')[0].company = 'Half'; db.fetch('Client')[0].dueDays = 'many'",
                                "db.fetch('Client')[0].company = 'Half'; (" }) {
        console->setScriptText(QString::fromLatin1(script));
        EXPECT_FALSE(console->run()) << script;
        EXPECT_EQ(database.client->company(), before) << script;
        EXPECT_EQ(undo.undoCount(), 0) << script;
    }
}

// The run button and Ctrl+Return run the script typed into the script view.
TEST_F(ScriptConsoleTest, TypedScript_RunsFromTheKeyboard)
{
    console->showWindow();
    // Window shortcuts answer only in the active window, as on the desktop.
    console->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(console->window()));
    auto *script = console->window()->findChild<QPlainTextEdit *>(QStringLiteral("scriptTextview"));
    ASSERT_TRUE(script);
    script->setFocus();
    QTest::keyClicks(script, QStringLiteral("engine.log(\"typed\")"));
    QTest::keyClick(script, Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(console->logText(), QStringLiteral(">typed\n"));
    // Plain Return is a line break in the script, not a run.
    QTest::keyClick(script, Qt::Key_Return);
    EXPECT_EQ(console->logText(), QStringLiteral(">typed\n"));
    console->window()->findChild<QPushButton *>(QStringLiteral("runButton"))->click();
    EXPECT_EQ(console->logText(), QStringLiteral(">typed\n>typed\n"));
}

// The console is walked by keyboard alone: Tab indents the script and Ctrl+Tab leaves it (the script
// view would hold the focus for good otherwise), Tab walks the log and the buttons (Stop only while a
// script runs), and the log's text is selected with the keyboard to be copied.
TEST_F(ScriptConsoleTest, KeyboardAlone_WalksTheConsoleAndLeavesTheScript)
{
    console->showWindow();
    console->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(console->window()));
    auto *script = console->window()->findChild<QPlainTextEdit *>(QStringLiteral("scriptTextview"));
    auto *log = console->window()->findChild<QPlainTextEdit *>(QStringLiteral("logTextView"));
    auto *run = console->window()->findChild<QPushButton *>(QStringLiteral("runButton"));
    ASSERT_TRUE(script && log && run);
    script->setFocus();
    QTest::keyClicks(script, QStringLiteral("if (true)"));
    QTest::keyClick(script, Qt::Key_Return);
    QTest::keyClick(script, Qt::Key_Tab);
    QTest::keyClicks(script, QStringLiteral("engine.log(\"walked\")"));
    EXPECT_EQ(console->scriptText(), QStringLiteral("if (true)\n\tengine.log(\"walked\")"));

    struct Step
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        QWidget *reaches;
    };
    const std::vector<Step> walk {
        { Qt::Key_Tab, Qt::ControlModifier, log },
        { Qt::Key_Tab, Qt::NoModifier, run },
        { Qt::Key_Backtab, Qt::ShiftModifier, log },
        { Qt::Key_Backtab, Qt::ShiftModifier, script },
        { Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, run },
        { Qt::Key_Tab, Qt::NoModifier, script },
    };
    for (const Step &step : walk) {
        QTest::keyClick(QApplication::focusWidget(), step.key, step.modifiers);
        EXPECT_EQ(QApplication::focusWidget(), step.reaches)
            << "after " << QKeySequence(step.key | step.modifiers).toString().toStdString();
    }
    EXPECT_EQ(console->scriptText(), QStringLiteral("if (true)\n\tengine.log(\"walked\")")) << "nothing typed on the way";

    QTest::keyClick(script, Qt::Key_Return, Qt::ControlModifier);
    ASSERT_EQ(console->logText(), QStringLiteral(">walked\n"));
    log->setFocus();
    QTest::keyClick(log, Qt::Key_Home, Qt::ControlModifier);
    QTest::keyClick(log, Qt::Key_End, Qt::ShiftModifier);
    EXPECT_EQ(log->textCursor().selectedText(), QStringLiteral(">walked"));
}

// A runaway script is stopped by a click on Stop or by Escape, and its change is taken back whole. While
// it ran, no other input and no timer reached the application.
TEST_F(ScriptConsoleTest, Stop_EndsARunawayScriptAndNothingElseRunsMeanwhile)
{
    console->showWindow();
    auto *stopButton = console->window()->findChild<QPushButton *>(QStringLiteral("stopButton"));
    auto *runButton = console->window()->findChild<QPushButton *>(QStringLiteral("runButton"));
    auto *script = console->window()->findChild<QPlainTextEdit *>(QStringLiteral("scriptTextview"));
    ASSERT_TRUE(stopButton && runButton && script);
    EXPECT_FALSE(stopButton->isEnabled());
    QPushButton elsewhere(QStringLiteral("Elsewhere"));
    elsewhere.show();
    int elsewhereClicks = 0;
    QObject::connect(&elsewhere, &QPushButton::clicked, [&elsewhereClicks] { ++elsewhereClicks; });

    const QString before = database.client->company();
    for (const bool byEscape : { false, true }) {
        SCOPED_TRACE(byEscape ? "Escape" : "Stop");
        console->setScriptText(QStringLiteral("db.fetch('Client')[0].company = 'Half'; for (;;) {}"));
        bool timerFiredWhileRunning = false;
        bool timerFired = false;
        // A real timer: one of no interval would be a queued call, which runs between events.
        QTimer::singleShot(1, [&] {
            timerFired = true;
            timerFiredWhileRunning = console->isRunning();
        });
        LatePoster poster;
        addClick(poster, &elsewhere);
        poster.add(script, new QKeyEvent(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
        if (byEscape)
            poster.add(script, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
        else
            addClick(poster, stopButton);
        poster.start(std::chrono::milliseconds(300));

        EXPECT_FALSE(console->run());
        EXPECT_TRUE(console->logText().endsWith(QStringLiteral(">The script was stopped.\n"))) << console->logText().toStdString();
        EXPECT_EQ(database.client->company(), before);
        EXPECT_EQ(undo.undoCount(), 0);
        EXPECT_EQ(elsewhereClicks, 0);
        EXPECT_FALSE(script->toPlainText().contains(QStringLiteral("}x")));
        EXPECT_TRUE(runButton->isEnabled());
        EXPECT_FALSE(stopButton->isEnabled());
        EXPECT_FALSE(script->isReadOnly());
        // The timer that came due during the run fires once it has ended.
        EXPECT_FALSE(timerFired);
        for (int wait = 0; wait < 500 && !timerFired; ++wait)
            QTest::qWait(10);
        EXPECT_TRUE(timerFired);
        EXPECT_FALSE(timerFiredWhileRunning);
    }
    // The console runs on afterwards.
    console->setScriptText(QStringLiteral("engine.log('after')"));
    EXPECT_TRUE(console->run());
    EXPECT_TRUE(console->logText().endsWith(QStringLiteral(">after\n")));
}

// While a script runs the console shows it: Stop is enabled and Run is not, the script cannot be typed
// into, and what the script logged is on screen already.
TEST_F(ScriptConsoleTest, WhileAScriptRuns_StopIsTheOnlyWayOut)
{
    console->window()->resize(640, 480);
    console->showWindow();
    auto *stopButton = console->window()->findChild<QPushButton *>(QStringLiteral("stopButton"));
    auto *runButton = console->window()->findChild<QPushButton *>(QStringLiteral("runButton"));
    auto *script = console->window()->findChild<QPlainTextEdit *>(QStringLiteral("scriptTextview"));
    ASSERT_TRUE(stopButton && runButton && script);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(console->window()));

    bool checked = false;
    bool running = false, stopEnabled = false, runEnabled = true, readOnly = false;
    QString logShown;
    PostedCheck check([&] {
        checked = true;
        running = console->isRunning();
        stopEnabled = stopButton->isEnabled();
        runEnabled = runButton->isEnabled();
        readOnly = script->isReadOnly();
        logShown = console->logText();
        const QString folder = qEnvironmentVariable("AMBREL_SCREENSHOT_DIR");
        if (!folder.isEmpty()) {
            EXPECT_TRUE(console->window()->grab().save(QDir(folder).filePath(QStringLiteral("ScriptConsoleRunning.png"))));
        }
        stopButton->click();
    });
    // Long enough for the check, bounded should the check never come.
    console->setScriptText(QStringLiteral("engine.log('Counting the clients…');\n"
                                          "var end = Date.now() + 20000; while (Date.now() < end) {}"));
    LatePoster poster;
    poster.add(&check, new QEvent(QEvent::User));
    poster.start(std::chrono::milliseconds(300));

    EXPECT_FALSE(console->run());
    ASSERT_TRUE(checked);
    EXPECT_TRUE(running);
    EXPECT_TRUE(stopEnabled);
    EXPECT_FALSE(runEnabled);
    EXPECT_TRUE(readOnly);
    EXPECT_TRUE(logShown.contains(QStringLiteral("Counting the clients…"))) << logShown.toStdString();
    EXPECT_TRUE(console->logText().endsWith(QStringLiteral(">The script was stopped.\n")));
}
