#include "Model/Scripting/INJavaScriptEngine.h"

#include "Model/Scripting/INJavaScriptEngineDelegate.h"
#include "Model/Scripting/ScriptBridge.h"
#include "Model/Scripting/ScriptExposureRegistry.h"
#include "Model/Scripting/ScriptFunctionObject.h"
#include "Model/Scripting/ScriptLoopTurns.h"
#include "Model/Scripting/ScriptWatchdog.h"
#include "Model/Scripting/ValueDescription.h"
#include "Platform/Core/Assert.h"

#include <QCoreApplication>
#include <QJSEngine>

namespace {

// The global function scripts' loops call: not writable, so a script cannot take the turns away.
const QString kTurnFunction = QStringLiteral("__loopTurn");

} // namespace

INJavaScriptEngine::INJavaScriptEngine()
    : INJavaScriptEngine(ScriptExposureRegistry::shared())
{ }

INJavaScriptEngine::INJavaScriptEngine(const ScriptExposureRegistry &registry)
    : m_engine(std::make_unique<QJSEngine>())
    , m_engineObject(std::make_unique<ScriptFunctionObject>(QStringLiteral("INJavaScriptEngine")))
{
    m_bridge = std::make_unique<ScriptBridge>(*m_engine, registry);
    QJSEngine *engine = m_engine.get();
    m_watchdog = std::make_unique<ScriptWatchdog>([engine] { engine->setInterrupted(true); });
    m_engineObject->addFunction(QStringLiteral("log"), [this](const QVariantList &arguments) {
        log(arguments.value(0));
        return QVariant();
    });
    m_engineObject->addFunction(QStringLiteral("error"), [this](const QVariantList &arguments) {
        error(arguments.value(0));
        return QVariant();
    });
    setScriptObject(*m_engineObject, QStringLiteral("engine"));
}

INJavaScriptEngine::~INJavaScriptEngine()
{
    // The watchdog's thread touches the engine: it goes first.
    m_watchdog.reset();
    m_bridge.reset();
    m_engine.reset();
}

QJSValue INJavaScriptEngine::scriptObject() const
{
    return m_engine->globalObject();
}

void INJavaScriptEngine::setScriptObject(const QVariant &value, const QString &name, ScriptAccess access)
{
    m_engine->globalObject().setProperty(name, m_bridge->toPinnedScript(value, access));
}

void INJavaScriptEngine::setScriptObject(KeyValueCoding &object, std::shared_ptr<const ScriptClass> scriptClass,
                                         const QString &name, ScriptAccess access)
{
    m_engine->globalObject().setProperty(name, m_bridge->toScript(object, std::move(scriptClass), access));
}

void INJavaScriptEngine::setScriptObject(ScriptFunctionObject &object, const QString &name)
{
    setScriptObject(object, object.scriptClass(), name, ScriptAccess::ReadOnly);
}

void INJavaScriptEngine::forgetObject(const KeyValueCoding &object)
{
    m_bridge->forgetObject(object);
}

void INJavaScriptEngine::removeScriptObjectForName(const QString &name)
{
    m_engine->globalObject().deleteProperty(name);
}

QString INJavaScriptEngine::wrappedScript(const QString &script)
{
    // An Error knows the line of the script it was thrown at (a syntax error's too); a thrown plain
    // value is reported as it is.
    static const QString described = QStringLiteral(
        "(e instanceof Error && e.lineNumber > 0 ? 'Line ' + e.lineNumber + ': ' : '') + String(e)");
    return QStringLiteral("try { (0, eval)(%1)\n} catch (e) { engine.error(%2); %2 }")
        .arg(stringLiteral(script), described);
}

QString INJavaScriptEngine::stringLiteral(const QString &text)
{
    QString literal;
    literal.reserve(text.size() + 2);
    literal.append(u'"');
    for (const QChar character : text) {
        const char16_t unit = character.unicode();
        if (unit == u'"' || unit == u'\\') {
            literal.append(u'\\');
            literal.append(character);
        } else if (unit < 0x20 || unit == 0x2028 || unit == 0x2029 || (unit >= 0xD800 && unit <= 0xDFFF)) {
            // Control characters, line separators and surrogate halves are written as escapes, so the
            // literal is one line of plain text whatever the script holds.
            literal.append(QStringLiteral("\\u%1").arg(unsigned(unit), 4, 16, QLatin1Char('0')));
        } else {
            literal.append(character);
        }
    }
    literal.append(u'"');
    return literal;
}

QVariant INJavaScriptEngine::evaluateScript(const QString &script, Outcome *outcome)
{
    AMBREL_ASSERT(!m_evaluating, "a script cannot run another script");
    m_evaluating = true;
    m_reportedError = false;
    m_stopRequested = false;
    const QString text = m_eventTurn ? ScriptLoopTurns::instrumented(script, kTurnFunction + QStringLiteral("()")) : script;
    m_watchdog->arm(m_timeLimit);
    const QJSValue result = m_engine->evaluate(wrappedScript(text));
    const bool timedOut = m_watchdog->disarm();
    // Whatever set it (the limit passing as the script ended, a Stop read in its last turn), the
    // interrupt must not outlast the run it was meant for.
    m_engine->setInterrupted(false);
    const bool stopped = m_stopRequested;
    m_stopRequested = false;
    m_evaluating = false;

    if (result.isError()) {
        // What the wrapper cannot catch: a script that was stopped, or a failure inside the wrapper's own
        // handler (a script that replaced "engine" or "eval").
        Outcome failure = Outcome::Failed;
        QString message = result.toString();
        if (stopped) {
            failure = Outcome::Stopped;
            message = QCoreApplication::translate("INJavaScriptEngine", "The script was stopped.");
        } else if (timedOut) {
            failure = Outcome::TimedOut;
            message = QCoreApplication::translate("INJavaScriptEngine",
                                                  "The script was stopped because it ran longer than %1 seconds.")
                          .arg(double(m_timeLimit.count()) / 1000.0);
        }
        error(message);
        if (outcome)
            *outcome = failure;
        return message;
    }
    if (outcome)
        *outcome = m_reportedError ? Outcome::Failed : Outcome::Completed;
    return m_bridge->fromScript(result);
}

void INJavaScriptEngine::stop()
{
    if (!m_evaluating)
        return;
    m_stopRequested = true;
    m_engine->setInterrupted(true);
}

void INJavaScriptEngine::setEventTurn(std::function<void()> turn)
{
    m_eventTurn = std::move(turn);
    if (m_turnObject)
        return;
    m_turnObject = std::make_unique<ScriptFunctionObject>(QStringLiteral("INJavaScriptEngineTurn"));
    m_turnObject->addFunction(QStringLiteral("turn"), [this](const QVariantList &) {
        if (m_eventTurn)
            m_eventTurn();
        return QVariant();
    });
    const QJSValue host = m_bridge->toScript(*m_turnObject, m_turnObject->scriptClass(), ScriptAccess::ReadOnly);
    // The clock is read in the script, so that a loop pass costs no call into the host; Date.now is
    // kept, so that a script replacing it changes nothing.
    const QJSValue install = m_engine->evaluate(QStringLiteral(
        "(function (global, host, interval) {"
        " var now = Date.now, last = now();"
        " Object.defineProperty(global, '%1', { value: function () {"
        " if (now() - last >= interval) { host.turn(); last = now(); } } });"
        "})").arg(kTurnFunction));
    const QJSValue installed = install.call({ m_engine->globalObject(), host, QJSValue(double(kTurnInterval.count())) });
    AMBREL_ASSERT(!installed.isError(), "the loop turn function is installed");
}

void INJavaScriptEngine::log(const QVariant &value)
{
    if (m_delegate)
        m_delegate->javaScriptEngineLog(*this, ValueDescription::describe(value));
}

void INJavaScriptEngine::error(const QVariant &value)
{
    m_reportedError = true;
    if (m_delegate)
        m_delegate->javaScriptEngineError(*this, ValueDescription::describe(value));
}

void INJavaScriptEngine::forgetObjects()
{
    m_bridge->forgetObjects();
}
