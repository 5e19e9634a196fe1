/*
 * Tests INJavaScriptEngine with a fixture that registers the test tables in its own exposure
 * registry and records every log and error line in a delegate. Each test hands objects to the
 * engine under a global name with setScriptObject, runs script text through the fixture's run, and
 * checks the returned QVariant, the outcome and the delegate's lines. The cases cover how
 * completion values convert and how thrown, syntax and runtime errors are reported with their
 * line. They also cover how a time limit, a stop or event turns end loops, and how read-only,
 * read-write, forgotten and unregistered objects behave.
 */
#include "Model/Scripting/INJavaScriptEngine.h"
#include "Model/Scripting/ScriptTestObjects.h"
#include "Platform/Foundation/Decimal.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

class ScriptEngineTest : public ::testing::Test
{
protected:
    ScriptEngineTest()
        : engine(registry)
    {
        registerTestTables(registry);
        engine.setDelegate(&delegate);
    }

    // Evaluates one script and keeps its outcome in lastOutcome, so tests can tell a time-out from
    // a stop. failed is written on every call and is true only when the outcome is not Completed.
    QVariant run(const QString &script, bool *failed = nullptr)
    {
        INJavaScriptEngine::Outcome outcome;
        const QVariant value = engine.evaluateScript(script, &outcome);
        lastOutcome = outcome;
        if (failed)
            *failed = outcome != INJavaScriptEngine::Outcome::Completed;
        return value;
    }

    // Declared before engine, so it is already constructed when the initializer list hands it to
    // the engine's constructor; members are built in declaration order.
    ScriptExposureRegistry registry;
    INJavaScriptEngine engine;
    RecordingDelegate delegate;
    INJavaScriptEngine::Outcome lastOutcome = INJavaScriptEngine::Outcome::Completed;
};

} // namespace

TEST_F(ScriptEngineTest, CompletionValue_ConvertsToKeyValueValues)
{
    // Whole numbers come back as qint64 and fractions as double, a declaration or null as an empty
    // QVariant, arrays and objects as lists and maps, and a Date as a UTC QDateTime. JavaScript
    // months start at 0, so month 0 here is January.
    const struct
    {
        const char *script;
        QVariant expected;
    } cases[] = {
        { "1 + 2", QVariant(qint64(3)) },
        { "0.5 * 3", QVariant(1.5) },
        { "'a' + 'b'", QVariant(QStringLiteral("ab")) },
        { "1 < 2", QVariant(true) },
        { "var declared = 5", QVariant() },
        { "null", QVariant() },
        { "[1, 'x']", QVariant(QVariantList { qint64(1), QStringLiteral("x") }) },
        { "({ a: 1, b: [true] })",
          QVariant(
              QVariantMap { { QStringLiteral("a"), qint64(1) }, { QStringLiteral("b"), QVariantList { true } } }) },
        { "new Date(Date.UTC(2024, 0, 31, 12))", QVariant(QDateTime(QDate(2024, 1, 31), QTime(12, 0), Qt::UTC)) },
        // A line comment at the end must not swallow the wrapper's closing brace.
        { "1 + 2 // the sum", QVariant(qint64(3)) },
    };
    for (const auto &testCase : cases) {
        // Starts true, so the EXPECT_FALSE below proves run cleared it.
        bool failed = true;
        EXPECT_EQ(run(QString::fromUtf8(testCase.script), &failed), testCase.expected) << testCase.script;
        EXPECT_FALSE(failed) << testCase.script;
    }
    EXPECT_TRUE(delegate.errors.isEmpty());
}

TEST_F(ScriptEngineTest, Throw_ReportsExactlyOneErrorAndAnswersItsText)
{
    bool failed = false;
    // The thrown value's text is both the returned value and the single line sent to the delegate,
    // and the outcome counts as failed.
    EXPECT_EQ(run(QStringLiteral("throw 'x'"), &failed), QVariant(QStringLiteral("x")));
    EXPECT_TRUE(failed);
    EXPECT_EQ(delegate.errors, QStringList { QStringLiteral("x") });

    // e.toString() would itself fail on a thrown null; the wrapper's String(e) does not.
    delegate.errors.clear();
    EXPECT_EQ(run(QStringLiteral("throw null")), QVariant(QStringLiteral("null")));
    EXPECT_EQ(delegate.errors, QStringList { QStringLiteral("null") });

    delegate.errors.clear();
    // A runtime error's line begins with "Line N: " followed by the error's name.
    run(QStringLiteral("undefinedFunction()"));
    ASSERT_EQ(delegate.errors.size(), 1);
    EXPECT_TRUE(delegate.errors.first().startsWith(QStringLiteral("Line 1: ReferenceError")));

    // An error names the line of the script it was thrown at.
    delegate.errors.clear();
    // The TypeError comes from the third line, after an empty second one, so the reported number
    // counts every newline of the script.
    run(QStringLiteral("var a = 1;\n\nnull.x"));
    ASSERT_EQ(delegate.errors.size(), 1);
    EXPECT_TRUE(delegate.errors.first().startsWith(QStringLiteral("Line 3: TypeError"))) << delegate.errors.first().toStdString();
}

TEST_F(ScriptEngineTest, ScriptThatDoesNotParse_IsAnError)
{
    bool failed = false;
    // On a parse failure the returned value is the same text that went to the delegate, as the
    // last check shows.
    const QVariant value = run(QStringLiteral("1 +"), &failed);
    EXPECT_TRUE(failed);
    ASSERT_EQ(delegate.errors.size(), 1);
    EXPECT_TRUE(delegate.errors.first().startsWith(QStringLiteral("Line 1: SyntaxError")));
    EXPECT_EQ(value.toString(), delegate.errors.first());
}

TEST_F(ScriptEngineTest, RunawayLoop_IsStoppedAndTheEngineRunsOn)
{
    // 50 ms bounds the runaway loop; the outcome must be TimedOut and the message must contain
    // "stopped".
    engine.setTimeLimit(std::chrono::milliseconds(50));
    bool failed = false;
    run(QStringLiteral("while (true) {}"), &failed);
    EXPECT_EQ(lastOutcome, INJavaScriptEngine::Outcome::TimedOut);
    ASSERT_EQ(delegate.errors.size(), 1);
    EXPECT_TRUE(delegate.errors.first().contains(QStringLiteral("stopped")));
    // A catch block cannot keep the script alive either.
    run(QStringLiteral("for (;;) { try { while (true) {} } catch (e) {} }"), &failed);
    EXPECT_EQ(lastOutcome, INJavaScriptEngine::Outcome::TimedOut);
    // errors was not cleared, so the second time-out adds the second line.
    EXPECT_EQ(delegate.errors.size(), 2);

    // The next run gets a limit of its own: a loaded machine may take 50 ms to compile even this.
    engine.setTimeLimit(std::chrono::seconds(10));
    EXPECT_EQ(run(QStringLiteral("1 + 1"), &failed), QVariant(qint64(2)));
    EXPECT_FALSE(failed);
}

TEST_F(ScriptEngineTest, ScriptText_CannotBreakOutOfTheWrapper)
{
    // The cases carry an escaped quote and backslash, a CRLF line end and a U+2028 line separator
    // between statements, and a character outside the BMP, whose length is 2 because JavaScript
    // strings count UTF-16 units.
    const struct
    {
        const char *script;
        QVariant expected;
    } cases[] = {
        { "'quote \" and back\\\\slash'", QVariant(QStringLiteral("quote \" and back\\slash")) },
        { "var lines = 'a';\r\nlines += 'b'\u2028lines", QVariant(QStringLiteral("ab")) },
        { "'\U0001F600'.length", QVariant(qint64(2)) },
    };
    for (const auto &testCase : cases)
        EXPECT_EQ(run(QString::fromUtf8(testCase.script)), testCase.expected) << testCase.script;
    EXPECT_TRUE(delegate.errors.isEmpty());

    // Text that would close a spliced-in wrapper is just a script that does not parse.
    bool failed = false;
    run(QStringLiteral("1 } catch (e) { } {"), &failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(delegate.errors.size(), 1);
}

TEST_F(ScriptEngineTest, GlobalScope_LastsFromOneRunToTheNext)
{
    // The var and the function declared here are still found by the next run.
    run(QStringLiteral("var rate = 2; function twice(x) { return x * rate }"));
    EXPECT_EQ(run(QStringLiteral("twice(21)")), QVariant(qint64(42)));
}

TEST_F(ScriptEngineTest, LogAndError_PassTheValueTextToTheDelegate)
{
    // Numbers reach the delegate as JavaScript prints them: 5 and 1.25, not 5.0.
    run(QStringLiteral("engine.log(5); engine.log('text'); engine.log(1.25); engine.error('bad')"));
    EXPECT_EQ(delegate.logs, (QStringList { QStringLiteral("5"), QStringLiteral("text"), QStringLiteral("1.25") }));
    EXPECT_EQ(delegate.errors, QStringList { QStringLiteral("bad") });
}

TEST_F(ScriptEngineTest, EngineOffersOnlyLogAndError)
{
    // evaluateScript is undefined on the engine object, so calling it below throws and reports one
    // error.
    EXPECT_EQ(run(QStringLiteral("typeof engine.evaluateScript")), QVariant(QStringLiteral("undefined")));
    bool failed = false;
    run(QStringLiteral("engine.evaluateScript('1')"), &failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(delegate.errors.size(), 1);
}

TEST_F(ScriptEngineTest, ReadOnlyObject_ReadsTheVocabularyAndRefusesChanges)
{
    // TestClient's table shows company, name1 and uniqueID: primaryName is read as name1, and
    // comments is left out, as the checks below show.
    TestClient client({ { QStringLiteral("company"), QStringLiteral("Acme") },
                        { QStringLiteral("primaryName"), QStringLiteral("Ann") },
                        { QStringLiteral("comments"), QStringLiteral("secret") } });
    client.customFields.insert(QStringLiteral("Region"), QStringLiteral("North"));
    engine.setScriptObject(client.variant(), QStringLiteral("client"));

    EXPECT_EQ(run(QStringLiteral("client.name1 + '/' + client.company")), QVariant(QStringLiteral("Ann/Acme")));
    // Keys outside the table, and keys under their stored name when the table renames them, are absent.
    EXPECT_EQ(run(QStringLiteral("typeof client.primaryName + typeof client.comments")),
              QVariant(QStringLiteral("undefinedundefined")));
    EXPECT_EQ(run(QStringLiteral("Object.keys(client).join()")), QVariant(QStringLiteral("company,name1,uniqueID")));
    EXPECT_EQ(run(QStringLiteral("client.getCF('Region')")), QVariant(QStringLiteral("North")));
    EXPECT_TRUE(delegate.errors.isEmpty());

    // An assignment, a custom-field write, a new property and a delete each fail with one error
    // and leave the client's values as they were.
    const char *changes[]
        = { "client.company = 'Evil'", "client.setCF('South', 'Region')", "client.added = 1", "delete client.company" };
    for (const char *change : changes) {
        delegate.errors.clear();
        bool failed = false;
        run(QString::fromUtf8(change), &failed);
        EXPECT_TRUE(failed) << change;
        EXPECT_EQ(delegate.errors.size(), 1) << change;
    }
    EXPECT_EQ(client.values.value(QStringLiteral("company")), QVariant(QStringLiteral("Acme")));
    EXPECT_EQ(client.customFields.value(QStringLiteral("Region")), QVariant(QStringLiteral("North")));
    EXPECT_FALSE(client.values.contains(QStringLiteral("added")));
}

TEST_F(ScriptEngineTest, ReadWriteObject_ChangesDataButNeverIdentityOrLockedDocuments)
{
    TestClient client({ { QStringLiteral("company"), QStringLiteral("Acme") },
                        { QStringLiteral("primaryName"), QStringLiteral("Ann") },
                        { QStringLiteral("uniqueID"), QStringLiteral("abc@Client") } });
    client.customFields.insert(QStringLiteral("Region"), QStringLiteral("North"));
    TestDocument draft({ { QStringLiteral("nr"), QStringLiteral("1") },
                         { QStringLiteral("isLocked"), false },
                         { QStringLiteral("client"), client.variant() } });
    TestDocument sent({ { QStringLiteral("nr"), QStringLiteral("2") }, { QStringLiteral("isLocked"), true } });
    // Both documents are exposed read-write; draft is unlocked and sent is locked, so only draft
    // accepts changes.
    engine.setScriptObject(draft.variant(), QStringLiteral("draft"), ScriptAccess::ReadWrite);
    engine.setScriptObject(sent.variant(), QStringLiteral("sent"), ScriptAccess::ReadWrite);

    bool failed = true;
    // The change to company reaches the client through draft.client, and setCF stores the number 5
    // as qint64 in its custom fields.
    run(QStringLiteral("draft.nr = 'R-7'; draft.client.company = 'Beta'; draft.client.setCF(5, 'Region')"), &failed);
    EXPECT_FALSE(failed);
    EXPECT_EQ(draft.values.value(QStringLiteral("nr")), QVariant(QStringLiteral("R-7")));
    EXPECT_EQ(client.values.value(QStringLiteral("company")), QVariant(QStringLiteral("Beta")));
    EXPECT_EQ(client.customFields.value(QStringLiteral("Region")), QVariant(qint64(5)));

    // Even read-write access refuses the client's identity and its name1, the lock flag itself,
    // and any change to the locked document.
    const char *refused[] = { "draft.client.uniqueID = 'other@Client'", "draft.client.name1 = 'Bob'",
                              "draft.isLocked = true", "sent.nr = 'changed'", "sent.setCF(1, 'Region')" };
    for (const char *script : refused) {
        delegate.errors.clear();
        run(QString::fromUtf8(script), &failed);
        EXPECT_TRUE(failed) << script;
        EXPECT_EQ(delegate.errors.size(), 1) << script;
    }
    EXPECT_EQ(client.values.value(QStringLiteral("uniqueID")), QVariant(QStringLiteral("abc@Client")));
    EXPECT_EQ(sent.values.value(QStringLiteral("nr")), QVariant(QStringLiteral("2")));
    // Reading a locked document is still fine.
    EXPECT_EQ(run(QStringLiteral("sent.nr")), QVariant(QStringLiteral("2")));
}

TEST_F(ScriptEngineTest, ObjectsReachedFromAReadOnlyObject_AreReadOnlyToo)
{
    TestClient client({ { QStringLiteral("company"), QStringLiteral("Acme") } });
    TestDocument document({ { QStringLiteral("client"), client.variant() }, { QStringLiteral("isLocked"), false } });
    // No access argument is given, so the document is read-only, and so is every object reached
    // through it.
    engine.setScriptObject(document.variant(), QStringLiteral("entry"));
    bool failed = false;
    run(QStringLiteral("entry.client.company = 'Evil'"), &failed);
    EXPECT_TRUE(failed);
    EXPECT_EQ(client.values.value(QStringLiteral("company")), QVariant(QStringLiteral("Acme")));
    // One object is one script object, however it is reached.
    EXPECT_EQ(run(QStringLiteral("entry.client === entry.client")), QVariant(true));
    // A script result that is an object comes back as that object.
    EXPECT_EQ(KeyValue::object(run(QStringLiteral("entry.client"))), &client);
}

TEST_F(ScriptEngineTest, ValuesOfRecords_AreCopiesWithNumbersForDecimals)
{
    // A plain map is handed over by value: its Decimal 12.5 becomes a number, 12.5 * 2 returns the
    // whole number 25 as qint64, and the script's assignment changes only the engine's copy.
    QVariantMap item { { QStringLiteral("amount"), QVariant::fromValue(Decimal::fromString(u"12.5")) },
                       { QStringLiteral("title"), QStringLiteral("VAT") } };
    engine.setScriptObject(item, QStringLiteral("item"));
    EXPECT_EQ(run(QStringLiteral("item.amount * 2")), QVariant(qint64(25)));
    run(QStringLiteral("item.title = 'changed'"));
    EXPECT_EQ(run(QStringLiteral("item.title")), QVariant(QStringLiteral("changed")));
    EXPECT_EQ(item.value(QStringLiteral("title")), QVariant(QStringLiteral("VAT")));
}

TEST_F(ScriptEngineTest, ForgottenObjects_GiveAnErrorNotADanglingObject)
{
    TestClient client({ { QStringLiteral("company"), QStringLiteral("Acme") } });
    TestDocument document({ { QStringLiteral("client"), client.variant() } });
    engine.setScriptObject(document.variant(), QStringLiteral("entry"));
    // kept holds the client object beyond the run that reached it.
    run(QStringLiteral("var kept = entry.client"));
    // After this, kept refers to an object the engine no longer has, so reading it raises an error
    // instead of touching the client.
    engine.forgetObjects();
    bool failed = false;
    run(QStringLiteral("kept.company"), &failed);
    EXPECT_TRUE(failed);
    ASSERT_EQ(delegate.errors.size(), 1);
    EXPECT_TRUE(delegate.errors.first().contains(QStringLiteral("no longer available")));
    // Named objects stay.
    EXPECT_EQ(run(QStringLiteral("entry.client.company"), &failed), QVariant(QStringLiteral("Acme")));
    EXPECT_FALSE(failed);
}

TEST_F(ScriptEngineTest, UnregisteredObject_ShowsNothing)
{
    // A KeyValueCoding object whose class has no table in the registry: although valueForKey
    // answers every key, the script sees no property.
    class Unknown : public KeyValueCoding
    {
    public:
        QVariant valueForKey(const QString &) const override { return QStringLiteral("value"); }
    } unknown;
    engine.setScriptObject(KeyValue::fromObject(&unknown), QStringLiteral("thing"));
    EXPECT_EQ(run(QStringLiteral("typeof thing.anything")), QVariant(QStringLiteral("undefined")));
    // String gives the generic object text, in the case the engine uses.
    EXPECT_EQ(run(QStringLiteral("String(thing)")), QVariant(QStringLiteral("[object object]")));
}

TEST_F(ScriptEngineTest, ManyShortLivedObjects_SurviveGarbageCollection)
{
    // A rendering exposes every graphic it resolves for a moment; thousands of them pass through the
    // engine's collector while scripts still look their objects up.
    for (int i = 0; i < 3000; ++i) {
        TestClient client({ { QStringLiteral("company"), QStringLiteral("C%1").arg(i) } });
        engine.setScriptObject(client.variant(), QStringLiteral("graphic"));
        bool failed = false;
        // seen[0] === seen[1] holds only if both lookups give the same script object; otherwise
        // the result is the empty string.
        EXPECT_EQ(
            run(QStringLiteral("var seen = [graphic, graphic]; seen[0] === seen[1] ? graphic.company : ''"), &failed),
            QVariant(QStringLiteral("C%1").arg(i)));
        ASSERT_FALSE(failed);
        // The name and then the object are released before client is destroyed at the end of the
        // iteration.
        engine.removeScriptObjectForName(QStringLiteral("graphic"));
        engine.forgetObject(client);
    }
}

// With event turns on, every kind of loop hands out turns, and the scripts still mean what they said:
// the same values, the same lines in errors.
TEST_F(ScriptEngineTest, EventTurns_ComeFromEveryLoopAndChangeNoResult)
{
    int turns = 0;
    // Counts how often the engine hands out a turn during one run.
    engine.setEventTurn([&turns] { ++turns; });
    // Each loop runs at least 200 ms of its own, so that it must hand out turns.
    const char *const wait = "var end = Date.now() + 200; ";
    // Each script starts with the wait prefix and loops until end: while with a block or a single
    // statement, do-while, for with break, a for spanning lines, a labelled continue out of
    // for-in, a for-of around a for, and a loop inside a function.
    const struct
    {
        const char *script;
        QVariant expected;
    } cases[] = {
        { "var n = 0; while (Date.now() < end) { n++ } n > 0", QVariant(true) },
        { "var n = 0; while (Date.now() < end) n++; n > 0", QVariant(true) },
        { "var n = 0; do n++; while (Date.now() < end) n > 0", QVariant(true) },
        { "var n = 0; for (;;) { if (Date.now() >= end) break; n++ } n > 0", QVariant(true) },
        { "var n = 0; for (;Date.now() < end;)\n n++\nn > 0", QVariant(true) },
        { "var n = 0; outer: for (;;) { for (var k in { a: 1 }) { if (Date.now() < end) continue outer; break outer } } 'in'",
          QVariant(QStringLiteral("in")) },
        { "var s = ''; for (const c of 'ab') for (;Date.now() < end;) if (s.length < 1) s += c; s",
          QVariant(QStringLiteral("a")) },
        { "function f() { var n = 0; while (Date.now() < end) n++; return 'fn' } f()", QVariant(QStringLiteral("fn")) },
    };
    for (const auto &testCase : cases) {
        // Reset per case, so EXPECT_GT checks this case alone.
        turns = 0;
        bool failed = false;
        EXPECT_EQ(run(QString::fromUtf8(wait) + QString::fromUtf8(testCase.script), &failed), testCase.expected)
            << testCase.script;
        EXPECT_FALSE(failed) << testCase.script;
        EXPECT_GT(turns, 0) << testCase.script;
    }
    EXPECT_TRUE(delegate.errors.isEmpty()) << delegate.errors.join(u'\n').toStdString();

    run(QStringLiteral("for (var i = 0; i < 2; i++)\n  i;\nnull.x"));
    ASSERT_EQ(delegate.errors.size(), 1);
    EXPECT_TRUE(delegate.errors.first().startsWith(QStringLiteral("Line 3: TypeError"))) << delegate.errors.first().toStdString();
    // The turn function cannot be taken away.
    EXPECT_EQ(run(QStringLiteral("__loopTurn = null; typeof __loopTurn")), QVariant(QStringLiteral("function")));
}

// A stop read in an event turn ends even a loop on one line or one that catches everything, and
// leaves nothing behind for the next run; a stop between runs stops nothing.
TEST_F(ScriptEngineTest, Stop_EndsTheRunningScriptOnly)
{
    // Every turn asks the engine to stop, so each looping script ends with outcome Stopped and
    // exactly one message.
    engine.setEventTurn([this] { engine.stop(); });
    for (const char *script : { "for (;;) {}", "var k = 0; while (true) k++", "for (;;) { try { while (true) {} } catch (e) {} }" }) {
        delegate.errors.clear();
        bool failed = false;
        run(QString::fromLatin1(script), &failed);
        EXPECT_EQ(lastOutcome, INJavaScriptEngine::Outcome::Stopped) << script;
        EXPECT_EQ(delegate.errors, QStringList { QStringLiteral("The script was stopped.") }) << script;
    }
    // An empty turn, then a stop issued with no script running: the next run must still complete
    // and return 2.
    engine.setEventTurn([] { });
    engine.stop();
    bool failed = true;
    EXPECT_EQ(run(QStringLiteral("1 + 1"), &failed), QVariant(qint64(2)));
    EXPECT_FALSE(failed);
}

// The time limit may pass just as a script ends, after it has run its last check: the interrupt set then
// must not stop the next script.
TEST_F(ScriptEngineTest, TimeLimitPassingAsAScriptEnds_LeavesTheNextRunAlone)
{
    // Fifty repeats give the race between a zero limit and the end of a short script many chances
    // to happen.
    for (int i = 0; i < 50; ++i) {
        // With a zero limit the script "1" may or may not time out; its outcome is not checked,
        // only that the next run under 10 s completes.
        engine.setTimeLimit(std::chrono::milliseconds(0));
        run(QStringLiteral("1"));
        engine.setTimeLimit(std::chrono::seconds(10));
        bool failed = true;
        EXPECT_EQ(run(QStringLiteral("1 + 1"), &failed), QVariant(qint64(2))) << i;
        EXPECT_FALSE(failed) << i;
    }
}
