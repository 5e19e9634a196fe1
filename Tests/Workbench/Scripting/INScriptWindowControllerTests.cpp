#include "Workbench/Scripting/INScriptWindowController.h"

#include "Model/Entities/MOClient.h"
#include "Platform/Undo/UndoManager.h"
#include "SampleDatabase.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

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
