#include "Workbench/Scripting/INScriptWindowController.h"

#include "Model/Entities/MOClient.h"
#include "Platform/Undo/UndoManager.h"
#include "SampleDatabase.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>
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
