// Which classes scripts may see, and how: the per-class tables (ScriptClassTable) by class name, and
// the bindings that tell which C++ type an object must have to be of a class. An object whose class has
// no table shows scripts nothing. One shared registry serves the process; it starts with the model's
// tables and entity bindings (ModelScriptTables) and lives as long as the process. Safe to use from any thread.
#pragma once

#include "Model/Scripting/ScriptClass.h"

#include <QHash>
#include <QReadWriteLock>

#include <functional>
#include <memory>

class ScriptExposureRegistry
{
public:
    ScriptExposureRegistry() = default;
    ScriptExposureRegistry(const ScriptExposureRegistry &) = delete;
    ScriptExposureRegistry &operator=(const ScriptExposureRegistry &) = delete;

    static ScriptExposureRegistry &shared();

    // A second table under the same class name replaces the first.
    void registerClass(ScriptClassTable table);
    bool isRegistered(const QString &className) const;

    // Objects that are a T (or derive from it) belong to `className`. Of several classes an object
    // belongs to, the one deepest in its superclass chain wins.
    template<class T> void bindType(const QString &className)
    {
        bind(className, [](const KeyValueCoding &object) { return dynamic_cast<const T *>(&object) != nullptr; });
    }
    using Matcher = std::function<bool(const KeyValueCoding &object)>;
    void bind(const QString &className, Matcher matcher);

    // The folded vocabulary of a class, or null when the class (or one of its superclasses) has no table.
    std::shared_ptr<const ScriptClass> classNamed(const QString &className) const;
    // The vocabulary of an object's class, or null when it has none.
    std::shared_ptr<const ScriptClass> classForObject(const KeyValueCoding &object) const;

private:
    // Superclass chains deeper than this are a mistake in the tables (a cycle), not a class.
    static constexpr int kMaxChainLength = 32;

    std::shared_ptr<const ScriptClass> classNamedLocked(const QString &className) const;
    int depthLocked(const QString &className) const;

    struct Binding
    {
        QString className;
        Matcher matcher;
    };

    mutable QReadWriteLock m_lock;
    QHash<QString, ScriptClassTable> m_tables;
    QList<Binding> m_bindings;
    // Folded classes by class name and by the dynamic type of objects; dropped when anything changes.
    mutable QHash<QString, std::shared_ptr<const ScriptClass>> m_classes;
    mutable QHash<QString, std::shared_ptr<const ScriptClass>> m_classesByType;
};
