// The stored properties a key path finally reads on objects of an entity: each computed key it names is
// expanded, through the key paths its class says affect it (keyPathsForValuesAffectingValueForKey), into
// paths of stored properties: relationships, then one stored attribute or relationship. Each relationship
// crossed is a path of its own, since changing it changes what is reached. Keys neither stored nor
// computed by the classes are left out. Used by the dependency index's registrations and by lists that
// follow objects through the values of other objects.
#pragma once

#include <QList>
#include <QSet>
#include <QStringList>

#include <memory>
#include <unordered_map>

class EntityDescription;
class KeyValueObservable;
class ManagedObject;

class StoredKeyPaths
{
public:
    // Expansions deeper than this many computed keys in a row stop (keys that depend on each other in a circle).
    static constexpr int kMaxExpansionDepth = 16;

    StoredKeyPaths();
    ~StoredKeyPaths();
    StoredKeyPaths(const StoredKeyPaths &) = delete;
    StoredKeyPaths &operator=(const StoredKeyPaths &) = delete;

    QList<QStringList> expand(const EntityDescription &entity, const QString &keyPath);

private:
    // An object of the entity's class, outside any context, that answers which key paths a computed key
    // of the class depends on (the tables are the class's, not the object's); null without a class.
    const KeyValueObservable *prototype(const EntityDescription &entity);
    void expand(const EntityDescription &entity, const QStringList &components, const QStringList &prefix, int depth);
    void add(const QStringList &path);

    std::unordered_map<const EntityDescription *, std::unique_ptr<ManagedObject>> m_prototypes;
    QList<QStringList> m_paths;
    QSet<QString> m_visited;
};
