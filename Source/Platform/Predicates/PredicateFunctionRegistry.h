// The functions a predicate calls by name: FUNCTION(operand, 'name') and plain calls such as now(). now() is
// built in (the current instant, UTC); other subsystems register theirs at start-up (the date ranges of
// stored filters). Safe to use from any thread; registration replaces an earlier function of the name.
#pragma once

#include <QString>
#include <QVariant>

#include <functional>

class PredicateFunctionRegistry
{
public:
    using Function = std::function<QVariant(const QVariant &operand)>;
    // For functions that take arguments after the operand: FUNCTION(now(), 'rangeForNextDays:', 7).
    using FunctionWithArguments = std::function<QVariant(const QVariant &operand, const QVariantList &arguments)>;

    static void registerFunction(const QString &name, Function function);
    static void registerFunctionWithArguments(const QString &name, FunctionWithArguments function);
    // The function of that name (arguments, if it takes any, are empty), or an empty function.
    static Function function(const QString &name);

    // Calls the function; an unknown name or a function that throws gives null.
    static QVariant call(const QString &name, const QVariant &operand, const QVariantList &arguments = {});
};
