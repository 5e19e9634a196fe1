// The script side of exposed objects: each object reaches scripts as a JavaScript Proxy whose property
// reads, writes and method calls come back here and are checked against the object's ScriptClass and
// the access it was handed out with. Also converts values both ways. Owned by INJavaScriptEngine; the
// engine's thread only.
#pragma once

#include "Model/Scripting/ScriptAccessors.h"
#include "Model/Scripting/ScriptClass.h"

#include <QHash>
#include <QJSValue>
#include <QObject>
#include <QPair>

#include <functional>
#include <memory>
#include <optional>

class QJSEngine;
class ScriptExposureRegistry;

class ScriptBridge : public QObject
{
    Q_OBJECT

public:
    ScriptBridge(QJSEngine &engine, const ScriptExposureRegistry &registry);
    ~ScriptBridge() override;

    // A value as scripts see it. Objects become proxies that carry `access` on to the objects they lead
    // to; records and lists become script copies (changing those changes no data); Decimals become
    // numbers; null becomes null.
    QJSValue toScript(const QVariant &value, ScriptAccess access);
    // As toScript, but an object stays available until the bridge goes, whatever forgetObjects drops
    // (the named objects of an engine).
    QJSValue toPinnedScript(const QVariant &value, ScriptAccess access);
    // An object with the vocabulary given here rather than its registered one; pinned.
    QJSValue toScript(KeyValueCoding &object, std::shared_ptr<const ScriptClass> scriptClass, ScriptAccess access);
    // A script value as a key-value value: numbers with integral values become integers, other numbers
    // reals, dates QDateTime in UTC, arrays lists, proxies their objects, plain objects records,
    // undefined, null and functions null.
    QVariant fromScript(const QJSValue &value) const;

    // Drops every object handed out since the last call except the pinned ones; a script that still
    // holds one of them gets an error on use, never a dangling object.
    void forgetObjects();
    // Drops every handle of one object, pinned or not.
    void forgetObject(const KeyValueCoding &object);

    // Called by the proxies' handlers; failures are thrown into the script.
    Q_INVOKABLE QJSValue get(int handle, const QString &name);
    Q_INVOKABLE void set(int handle, const QString &name, const QJSValue &value);
    Q_INVOKABLE bool has(int handle, const QString &name) const;
    Q_INVOKABLE bool isOperation(int handle, const QString &name) const;
    Q_INVOKABLE QStringList keys(int handle) const;
    Q_INVOKABLE QJSValue call(int handle, const QString &name, const QJSValue &arguments);
    Q_INVOKABLE QString describe(int handle) const;

private:
    // Nesting of lists and records converted in either direction; deeper values become null, so a
    // record that contains itself cannot hang a script.
    static constexpr int kMaxDepth = 32;

    struct Handle
    {
        KeyValueCoding *object = nullptr;
        std::shared_ptr<const ScriptClass> scriptClass;
        ScriptAccess access = ScriptAccess::ReadOnly;
        bool pinned = false;
    };

    QJSValue toScript(const QVariant &value, ScriptAccess access, int depth);
    QVariant fromScript(const QJSValue &value, int depth) const;
    QJSValue proxyFor(KeyValueCoding *object, std::shared_ptr<const ScriptClass> scriptClass, ScriptAccess access,
                      bool pinned);
    // Why the value cannot be stored under the key of a stored object, told with the key's script name;
    // null when it can (or the object is not a stored one).
    static QString refusalOfStoredValue(const KeyValueCoding &object, const QString &key, const QString &name,
                                        const QVariant &value);
    // The operation `name` names for the object: one of its class's table, else an accessor of a stored
    // object (ScriptAccessors) whose name is not a key of the class; nothing otherwise.
    std::optional<ScriptAccessor> operationFor(const Handle &handle, const QString &name) const;
    // Why a change may not hand `value` to another object: it is (or holds) an object that is locked.
    QString refusalOfLockedValue(const QVariant &value) const;
    const Handle *handleFor(int handle) const;
    const Handle *checkedHandle(int handle);
    QString className(const Handle &handle) const;
    void throwError(const QString &message);

    QJSEngine &m_engine;
    const ScriptExposureRegistry &m_registry;
    QJSValue m_make;
    QJSValue m_unwrap;
    QJSValue m_forget;
    void forgetHandles(const std::function<bool(const Handle &)> &drop);

    QHash<int, Handle> m_handles;
    QHash<QPair<const void *, int>, int> m_handleByObject;
    int m_nextHandle = 1;
};
