// Runs JavaScript with one global scope that lasts as long as the engine, so that variables defined by
// one run stay visible to the next. Named objects are global properties; model objects reach scripts
// through the vocabulary of ScriptExposureRegistry, with the access they were given (layouts read, only
// the console writes). Scripts run under a time limit, and the console's scripts can be stopped. Log
// lines and errors go to the delegate.
// Owned by its user (the console, a placeholder resolver); the thread that made it only.
#pragma once

#include "Model/Scripting/ScriptClass.h"

#include <QJSValue>
#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <memory>

class INJavaScriptEngineDelegate;
class QJSEngine;
class ScriptBridge;
class ScriptExposureRegistry;
class ScriptFunctionObject;
class ScriptWatchdog;

class INJavaScriptEngine
{
public:
    enum class Outcome {
        Completed,
        Failed, // threw, did not parse, or reported an error through engine.error
        TimedOut, // stopped by the time limit
        Stopped, // stopped by stop()
    };

    // A script that runs longer is stopped and reported as an error.
    static constexpr std::chrono::milliseconds kDefaultTimeLimit { 10'000 };
    // How often a running script gives its host an event turn.
    static constexpr std::chrono::milliseconds kTurnInterval { 40 };

    explicit INJavaScriptEngine(const ScriptExposureRegistry &registry);
    INJavaScriptEngine();
    ~INJavaScriptEngine();
    INJavaScriptEngine(const INJavaScriptEngine &) = delete;
    INJavaScriptEngine &operator=(const INJavaScriptEngine &) = delete;

    INJavaScriptEngineDelegate *delegate() const { return m_delegate; }
    void setDelegate(INJavaScriptEngineDelegate *delegate) { m_delegate = delegate; }

    // The global object of scripts.
    QJSValue scriptObject() const;
    // Sets the global property `name` to the value as scripts see it; registering a name again replaces
    // the earlier value. An object given here stays usable until the engine goes.
    void setScriptObject(const QVariant &value, const QString &name, ScriptAccess access = ScriptAccess::ReadOnly);
    // The same for an object with a vocabulary of its own rather than its registered one.
    void setScriptObject(KeyValueCoding &object, std::shared_ptr<const ScriptClass> scriptClass, const QString &name,
                         ScriptAccess access);
    // An object that brings its own functions.
    void setScriptObject(ScriptFunctionObject &object, const QString &name);
    void removeScriptObjectForName(const QString &name);
    // Drops every script reference to the object (it is about to go); a script still holding one gets
    // an error on use.
    void forgetObject(const KeyValueCoding &object);

    // Runs the script inside the error-catching wrapper and answers its completion value (null for
    // undefined). A thrown exception, a script that cannot be parsed, and a script stopped by the time
    // limit are each reported once to the delegate as an error and answer the error text.
    QVariant evaluateScript(const QString &script, Outcome *outcome = nullptr);

    // The script-side "engine.log" and "engine.error": the value's text to the delegate.
    void log(const QVariant &value);
    void error(const QVariant &value);

    // While a turn is set, the scripts that run call it from their loops about every kTurnInterval, so
    // that the host can redraw and read a click on Stop; the script goes on when it returns.
    void setEventTurn(std::function<void()> turn);
    // Ends the running script at once (called from an event turn); it answers Outcome::Stopped. Outside
    // a run it does nothing, so a late request cannot stop the next script.
    void stop();
    bool isEvaluating() const { return m_evaluating; }

    std::chrono::milliseconds timeLimit() const { return m_timeLimit; }
    void setTimeLimit(std::chrono::milliseconds limit) { m_timeLimit = limit; }

    // Drops the objects scripts reached since the last call (those named by setScriptObject stay): the
    // console calls it when its data may have gone, so that a variable still holding one gives an error.
    void forgetObjects();

    // The wrapper every script runs in. The script goes in as a string literal and runs through an
    // indirect eval: in the global scope (its functions and variables stay for the next run), with a
    // script that does not parse caught like any other exception, and with no text of the script able
    // to close the wrapper early. The line break keeps the closing brace clear of anything before it;
    // String(e) also describes a thrown null or undefined.
    static QString wrappedScript(const QString &script);
    // The text as a JavaScript string literal.
    static QString stringLiteral(const QString &text);

private:
    std::unique_ptr<QJSEngine> m_engine;
    std::unique_ptr<ScriptBridge> m_bridge;
    std::unique_ptr<ScriptWatchdog> m_watchdog;
    std::unique_ptr<ScriptFunctionObject> m_engineObject;
    std::unique_ptr<ScriptFunctionObject> m_turnObject;
    std::function<void()> m_eventTurn;
    INJavaScriptEngineDelegate *m_delegate = nullptr;
    std::chrono::milliseconds m_timeLimit = kDefaultTimeLimit;
    bool m_evaluating = false;
    bool m_reportedError = false;
    bool m_stopRequested = false;
};
