/*
 * Turns a dotted key path into the stored paths it reads. The public expand splits the path,
 * clears the per-call results and starts the private recursive expand. That walker takes one
 * component at a time: relationships and attributes are recorded through add, and computed keys
 * are replaced by the paths their prototype object says affect them. Prototypes are cached per
 * entity across calls, while the visited set and the results are reset by each public call.
 */
#include "Platform/ObjectStore/StoredKeyPaths.h"

#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ObjectClassRegistry.h"

StoredKeyPaths::StoredKeyPaths() = default;

StoredKeyPaths::~StoredKeyPaths() = default;

QList<QStringList> StoredKeyPaths::expand(const EntityDescription &entity, const QString &keyPath)
{
    // Both are per-call state; the prototype cache is kept between calls.
    m_paths.clear();
    m_visited.clear();
    expand(entity, keyPath.split(QLatin1Char('.'), Qt::SkipEmptyParts), {}, 0);
    return m_paths;
}

const KeyValueObservable *StoredKeyPaths::prototype(const EntityDescription &entity)
{
    auto &prototype = m_prototypes[&entity];
    if (!prototype) {
        ObjectClassRegistry::Factory factory = nullptr;
        // Walks up the parents until a class name has a registered factory; a null prototype is
        // not remembered, so the search runs again on the next call for that entity.
        for (const EntityDescription *e = &entity; e && !factory; e = e->parent()) {
            if (!e->className().isEmpty())
                factory = ObjectClassRegistry::factory(e->className());
        }
        prototype.reset(factory ? factory() : nullptr);
    }
    return prototype.get();
}

void StoredKeyPaths::expand(const EntityDescription &entity, const QStringList &components, const QStringList &prefix,
                            int depth)
{
    // Only computed-key steps raise depth; crossing a relationship keeps it, so a chain of
    // relationships is not cut off by this limit.
    if (components.isEmpty() || depth > kMaxExpansionDepth)
        return;
    // The same entity, prefix and remaining path always give the same results, so a repeat is
    // skipped; this also stops keys that name each other in a circle at the same prefix.
    const QString visit = entity.name() + QLatin1Char('|') + prefix.join(QLatin1Char('.')) + QLatin1Char('|')
        + components.join(QLatin1Char('.'));
    if (m_visited.contains(visit))
        return;
    m_visited.insert(visit);

    const QString &key = components.first();
    const QStringList rest = components.mid(1);
    // Example: owner.fullName, with owner a relationship and fullName computed from firstName and
    // lastName, adds [owner], then on owner's destination [owner, firstName] and [owner,
    // lastName].
    if (const RelationshipDescription *relationship = entity.relationship(key)) {
        add(prefix + QStringList { key });
        expand(*relationship->destination, rest, prefix + QStringList { key }, depth);
        return;
    }
    if (entity.attribute(key)) {
        add(prefix + QStringList { key });
        return;
    }
    // A computed key of the class: what it depends on, and, when more of the path follows, the same read
    // on the objects those paths reach.
    const KeyValueObservable *computing = prototype(entity);
    if (!computing)
        return;
    for (const QString &affecting : computing->keyPathsForValuesAffectingValueForKey(key)) {
        const QStringList affectingComponents = affecting.split(QLatin1Char('.'), Qt::SkipEmptyParts);
        // The affecting path alone covers changes to the computed value; with rest appended it
        // also covers reads further along, e.g. primary.city with primary computed from addresses
        // gives [addresses] and [addresses, city].
        expand(entity, affectingComponents, prefix, depth + 1);
        if (!rest.isEmpty())
            expand(entity, affectingComponents + rest, prefix, depth + 1);
    }
}

void StoredKeyPaths::add(const QStringList &path)
{
    if (!m_paths.contains(path))
        m_paths.append(path);
}
