// What an INJavaScriptEngine reports to its owner: the lines scripts log and the errors they raise.
// Called on the engine's thread, while the script runs.
#pragma once

#include <QString>

class INJavaScriptEngine;

class INJavaScriptEngineDelegate
{
public:
    virtual ~INJavaScriptEngineDelegate() = default;

    virtual void javaScriptEngineLog(INJavaScriptEngine &engine, const QString &message) = 0;
    virtual void javaScriptEngineError(INJavaScriptEngine &engine, const QString &message) = 0;
};
