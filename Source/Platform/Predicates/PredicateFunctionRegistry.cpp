/*
 * Keeps one process-wide table of named predicate functions behind a read-write lock: registering
 * takes the write lock, and looking up takes the read lock just long enough to copy the function
 * out, so the call itself runs without the lock. Plain one-operand functions are wrapped into the
 * with-arguments form, so a single table serves both kinds. Registering an empty function removes
 * the name, and a function that throws answers null through call.
 */
#include "Platform/Predicates/PredicateFunctionRegistry.h"

#include <QDateTime>
#include <QHash>
#include <QReadWriteLock>

namespace {

struct FunctionRegistry
{
    QReadWriteLock lock;
    QHash<QString, PredicateFunctionRegistry::FunctionWithArguments> functions;

    FunctionRegistry()
    {
        functions.insert(QStringLiteral("now"),
                         [](const QVariant &, const QVariantList &) { return QDateTime::currentDateTimeUtc(); });
    }
};

FunctionRegistry &functionRegistry()
{
    // A function-local static is built once, on first use, and C++ makes that first construction
    // thread-safe; now() is in the table from that moment.
    static FunctionRegistry instance;
    return instance;
}

PredicateFunctionRegistry::FunctionWithArguments lookUp(const QString &name)
{
    FunctionRegistry &functions = functionRegistry();
    QReadLocker locker(&functions.lock);
    // value() gives an empty function for an unknown name. The copy is returned after the lock is
    // released, so a registered function can itself register another without waiting on this lock.
    return functions.functions.value(name);
}

} // namespace

void PredicateFunctionRegistry::registerFunction(const QString &name, Function function)
{
    // An empty function is passed on as empty so that the name is removed. A wrapper around it
    // would be non-empty, and lookUp would then report the name as present.
    if (!function) {
        registerFunctionWithArguments(name, {});
        return;
    }
    registerFunctionWithArguments(
        name,
        [function = std::move(function)](const QVariant &operand, const QVariantList &) { return function(operand); });
}

void PredicateFunctionRegistry::registerFunctionWithArguments(const QString &name, FunctionWithArguments function)
{
    FunctionRegistry &functions = functionRegistry();
    QWriteLocker locker(&functions.lock);
    if (function)
        functions.functions.insert(name, std::move(function));
    else
        functions.functions.remove(name);
}

PredicateFunctionRegistry::Function PredicateFunctionRegistry::function(const QString &name)
{
    FunctionWithArguments found = lookUp(name);
    if (!found)
        return {};
    // The found function always gets an empty argument list here.
    return [found = std::move(found)](const QVariant &operand) { return found(operand, {}); };
}

QVariant PredicateFunctionRegistry::call(const QString &name, const QVariant &operand, const QVariantList &arguments)
{
    const FunctionWithArguments found = lookUp(name);
    if (!found)
        return {};
    try {
        return found(operand, arguments);
    } catch (...) {
        // A filter never fails: a function that breaks answers null, as an unknown key does.
        return {};
    }
}
