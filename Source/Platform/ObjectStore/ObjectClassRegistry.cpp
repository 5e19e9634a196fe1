/*
 * Holds one process-wide registry, guarded by a single mutex. It maps class names to object
 * factories and to per-class tables keyed by property key: order equivalents, value terms with an
 * optional kept key, text choices and row inputs. Registration writes into those tables by class
 * name. The entity-based lookups walk from an entity up through its parents to the first ancestor
 * whose class has a registered factory, and read that class's table. Prototypes are built on
 * demand, one per factory, and kept for the registry's lifetime.
 */
#include "Platform/ObjectStore/ObjectClassRegistry.h"

#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/Predicates/Predicate.h"

#include <QHash>

#include <memory>
#include <mutex>
#include <utility>
#include <unordered_map>

namespace {

struct ClassRegistry
{
    std::mutex mutex;
    QHash<QString, ObjectClassRegistry::Factory> factories;
    // Keyed by factory rather than class name, so class names registered with the same factory
    // share one prototype.
    std::unordered_map<ObjectClassRegistry::Factory, std::unique_ptr<ManagedObject>> prototypes;
    QHash<QString, QHash<QString, QString>> orders; // class name -> key -> stored key
    QHash<QString, QHash<QString, QList<ObjectClassRegistry::ValueTerm>>> values; // class name -> key -> terms
    QHash<QString, QHash<QString, QString>> keptValues; // class name -> key -> stored key
    QHash<QString, QHash<QString, QList<ObjectClassRegistry::TextChoice>>> texts; // class name -> key -> choices
    QHash<QString, QHash<QString, QStringList>> rowInputs; // class name -> key -> stored keys
};

// The registrations of the class of an entity's objects (or of its nearest ancestor that has a class).
template<class Value>
Value registeredForEntity(const ClassRegistry &r, const QHash<QString, QHash<QString, Value>> &table,
                          const EntityDescription &entity, const QString &key)
{
    // The walk stops at the first entity whose class has a factory, even when that class holds
    // nothing under the key. The result is then the empty value, and ancestors further up are not
    // consulted.
    for (const EntityDescription *e = &entity; e; e = e->parent()) {
        // Reads factories directly because the caller already holds the mutex; calling factory()
        // here would lock it a second time.
        if (e->className().isEmpty() || !r.factories.contains(e->className()))
            continue;
        return table.value(e->className()).value(key);
    }
    return {};
}

ClassRegistry &classRegistry()
{
    // Built once, thread-safely, on first use, and kept until the program exits.
    static ClassRegistry instance;
    return instance;
}

} // namespace

void ObjectClassRegistry::registerClass(const QString &className, Factory factory)
{
    ClassRegistry &r = classRegistry();
    std::lock_guard guard(r.mutex);
    // Registering a name again replaces its factory; any prototype built by the old factory stays
    // in the prototype table.
    r.factories.insert(className, factory);
}

ObjectClassRegistry::Factory ObjectClassRegistry::factory(const QString &className)
{
    ClassRegistry &r = classRegistry();
    std::lock_guard guard(r.mutex);
    return r.factories.value(className, nullptr);
}

ObjectClassRegistry::Factory ObjectClassRegistry::factoryForEntity(const EntityDescription &entity)
{
    // Takes the lock once per ancestor through factory(), so it must be called without the mutex
    // held.
    for (const EntityDescription *e = &entity; e; e = e->parent()) {
        if (e->className().isEmpty())
            continue;
        if (Factory found = factory(e->className()))
            return found;
    }
    return nullptr;
}

const ManagedObject *ObjectClassRegistry::prototypeForEntity(const EntityDescription &entity)
{
    // Looked up before locking, because factoryForEntity locks the non-recursive mutex itself.
    const Factory classFactory = factoryForEntity(entity);
    if (!classFactory)
        return nullptr;
    ClassRegistry &r = classRegistry();
    std::lock_guard guard(r.mutex);
    // operator[] inserts an empty slot on first use. The factory is then called under the lock, so
    // concurrent callers build only one prototype, which the registry owns from then on.
    std::unique_ptr<ManagedObject> &prototype = r.prototypes[classFactory];
    if (!prototype)
        prototype.reset(classFactory());
    return prototype.get();
}

void ObjectClassRegistry::registerOrderEquivalent(const QString &className, const QString &key, const QString &storedKey)
{
    ClassRegistry &r = classRegistry();
    std::lock_guard guard(r.mutex);
    // A later registration for the same class and key replaces the stored key.
    r.orders[className].insert(key, storedKey);
}

QString ObjectClassRegistry::orderEquivalentForEntity(const EntityDescription &entity, const QString &key)
{
    ClassRegistry &r = classRegistry();
    std::lock_guard guard(r.mutex);
    return registeredForEntity(r, r.orders, entity, key);
}

void ObjectClassRegistry::registerRowInputs(const QString &className, const QString &key, const QStringList &storedKeys)
{
    ClassRegistry &r = classRegistry();
    std::lock_guard guard(r.mutex);
    r.rowInputs[className].insert(key, storedKeys);
}

QStringList ObjectClassRegistry::rowInputsForEntity(const EntityDescription &entity, const QString &key)
{
    ClassRegistry &r = classRegistry();
    std::lock_guard guard(r.mutex);
    return registeredForEntity(r, r.rowInputs, entity, key);
}

void ObjectClassRegistry::registerValueEquivalent(const QString &className, const QString &key, QList<ValueTerm> terms,
                                                  const QString &keptKey)
{
    ClassRegistry &r = classRegistry();
    std::lock_guard guard(r.mutex);
    r.values[className].insert(key, std::move(terms));
    // An empty kept key clears any earlier one, so registering terms again without a kept key
    // leaves no stale one behind.
    if (keptKey.isEmpty())
        r.keptValues[className].remove(key);
    else
        r.keptValues[className].insert(key, keptKey);
}

QString ObjectClassRegistry::keptValueForEntity(const EntityDescription &entity, const QString &key)
{
    ClassRegistry &r = classRegistry();
    std::lock_guard guard(r.mutex);
    return registeredForEntity(r, r.keptValues, entity, key);
}

QList<ObjectClassRegistry::ValueTerm> ObjectClassRegistry::valueEquivalentForEntity(const EntityDescription &entity,
                                                                                      const QString &key)
{
    ClassRegistry &r = classRegistry();
    std::lock_guard guard(r.mutex);
    // Empty when no class in the ancestry is registered, or when the first registered class has no
    // terms under the key.
    return registeredForEntity(r, r.values, entity, key);
}

void ObjectClassRegistry::registerTextEquivalent(const QString &className, const QString &key, QList<TextChoice> choices)
{
    ClassRegistry &r = classRegistry();
    std::lock_guard guard(r.mutex);
    r.texts[className].insert(key, std::move(choices));
}

QList<ObjectClassRegistry::TextChoice> ObjectClassRegistry::textEquivalentForEntity(const EntityDescription &entity,
                                                                                     const QString &key)
{
    ClassRegistry &r = classRegistry();
    std::lock_guard guard(r.mutex);
    return registeredForEntity(r, r.texts, entity, key);
}
