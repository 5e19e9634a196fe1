/*
 * Fills the one shared registry on first use and answers lookups by class name and by object. Each
 * answer folds a class's table together with the tables of all its superclasses into a ScriptClass
 * and caches it. A cache hit needs only the read lock; building an answer takes the write lock.
 * registerClass drops both caches. bind drops only the per-type cache, because a new binding can
 * change which class an object belongs to but not what a class contains.
 */
#include "Model/Scripting/ScriptExposureRegistry.h"

#include "Model/Scripting/ModelScriptTables.h"

#include <typeinfo>

ScriptExposureRegistry &ScriptExposureRegistry::shared()
{
    static ScriptExposureRegistry registry;
    // Static local initialisation runs this lambda exactly once, even with several threads calling
    // at the same time. So the model's tables and bindings are in place before any caller gets the
    // registry.
    static const bool filled = [] {
        ModelScriptTables::registerTables(registry);
        ModelScriptTables::bindEntityClasses(registry);
        return true;
    }();
    Q_UNUSED(filled);
    return registry;
}

void ScriptExposureRegistry::registerClass(ScriptClassTable table)
{
    QWriteLocker locker(&m_lock);
    const QString name = table.className;
    m_tables.insert(name, std::move(table));
    // Any table can be a link in another class's superclass chain, so every folded class and every
    // per-type answer may now be stale.
    m_classes.clear();
    m_classesByType.clear();
}

bool ScriptExposureRegistry::isRegistered(const QString &className) const
{
    QReadLocker locker(&m_lock);
    return m_tables.contains(className);
}

void ScriptExposureRegistry::bind(const QString &className, Matcher matcher)
{
    QWriteLocker locker(&m_lock);
    m_bindings.append({ className, std::move(matcher) });
    m_classesByType.clear();
}

std::shared_ptr<const ScriptClass> ScriptExposureRegistry::classNamed(const QString &className) const
{
    {
        QReadLocker locker(&m_lock);
        const auto found = m_classes.constFind(className);
        if (found != m_classes.cend())
            return *found;
    }
    // Another thread may have built the class between releasing the read lock and taking the write
    // lock. classNamedLocked checks the cache again before building.
    QWriteLocker locker(&m_lock);
    return classNamedLocked(className);
}

std::shared_ptr<const ScriptClass> ScriptExposureRegistry::classNamedLocked(const QString &className) const
{
    const auto cached = m_classes.constFind(className);
    if (cached != m_classes.cend())
        return *cached;
    QList<const ScriptClassTable *> chain;
    QString name = className;
    // Walks up the chain from the class, prepending so the root comes first. For example, a class
    // "Entry" whose superclass "Base" has none gives [Base, Entry]. A missing table anywhere, or
    // more than kMaxChainLength links, gives null; null results are not cached.
    while (!name.isEmpty()) {
        const auto table = m_tables.constFind(name);
        if (table == m_tables.cend() || chain.size() >= kMaxChainLength)
            return nullptr;
        chain.prepend(&table.value());
        name = table->superclassName;
    }
    // Only an empty class name reaches here with nothing, because the loop never ran.
    if (chain.isEmpty())
        return nullptr;
    auto folded = std::make_shared<const ScriptClass>(chain);
    m_classes.insert(className, folded);
    return folded;
}

int ScriptExposureRegistry::depthLocked(const QString &className) const
{
    int depth = 0;
    QString name = className;
    // Counts the tables found; a missing table ends the count. An unregistered class has depth 0,
    // and since a binding must have depth above 0 to be chosen, such a class is never chosen.
    while (!name.isEmpty() && depth < kMaxChainLength) {
        const auto table = m_tables.constFind(name);
        if (table == m_tables.cend())
            break;
        ++depth;
        name = table->superclassName;
    }
    return depth;
}

std::shared_ptr<const ScriptClass> ScriptExposureRegistry::classForObject(const KeyValueCoding &object) const
{
    // The answer is cached by dynamic type. Every later object of the same C++ type gets the first
    // object's answer without its matchers being run again.
    const QString typeName = QString::fromLatin1(typeid(object).name());
    {
        QReadLocker locker(&m_lock);
        const auto found = m_classesByType.constFind(typeName);
        if (found != m_classesByType.cend())
            return *found;
    }
    QWriteLocker locker(&m_lock);
    QString best;
    int bestDepth = 0;
    for (const Binding &binding : std::as_const(m_bindings)) {
        if (!binding.matcher(object))
            continue;
        const int depth = depthLocked(binding.className);
        // Strictly greater, so on equal depth the earlier binding keeps the win. For example, if
        // matching bindings have depths 1 and 2, the depth-2 class is chosen.
        if (depth > bestDepth) {
            best = binding.className;
            bestDepth = depth;
        }
    }
    std::shared_ptr<const ScriptClass> result = best.isEmpty() ? nullptr : classNamedLocked(best);
    // A null answer is cached as well, so a type with no class is not matched again until the
    // caches are dropped.
    m_classesByType.insert(typeName, result);
    return result;
}
