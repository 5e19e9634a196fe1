#include "Model/Derived/INDerivedDependencies.h"

#include "Model/Base/MOBase.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ObjectClassRegistry.h"

#include <QHash>
#include <QSet>

#include <memory>
#include <unordered_map>

namespace {

// An object of the entity's class, outside any context, that answers which key paths a computed key of
// the class depends on (the tables are the class's, not the object's).
class Prototypes
{
public:
    const KeyValueObservable *forEntity(const EntityDescription &entity)
    {
        auto &prototype = m_prototypes[&entity];
        if (!prototype) {
            ObjectClassRegistry::Factory factory = nullptr;
            for (const EntityDescription *e = &entity; e && !factory; e = e->parent()) {
                if (!e->className().isEmpty())
                    factory = ObjectClassRegistry::factory(e->className());
            }
            prototype.reset(factory ? factory() : nullptr);
        }
        return prototype.get();
    }

private:
    std::unordered_map<const EntityDescription *, std::unique_ptr<ManagedObject>> m_prototypes;
};

class Expansion
{
public:
    explicit Expansion(Prototypes &prototypes)
        : m_prototypes(prototypes)
    { }

    QList<QStringList> expandKeyPath(const EntityDescription &entity, const QString &keyPath)
    {
        paths.clear();
        m_visited.clear();
        expand(entity, keyPath.split(QLatin1Char('.'), Qt::SkipEmptyParts), {}, 0);
        return paths;
    }

private:
    QList<QStringList> paths;

    void expand(const EntityDescription &entity, const QStringList &components, const QStringList &prefix, int depth)
    {
        if (components.isEmpty() || depth > INDerivedDependencies::kMaxExpansionDepth)
            return;
        const QString visit = entity.name() + QLatin1Char('|') + prefix.join(QLatin1Char('.')) + QLatin1Char('|')
            + components.join(QLatin1Char('.'));
        if (m_visited.contains(visit))
            return;
        m_visited.insert(visit);

        const QString &key = components.first();
        const QStringList rest = components.mid(1);
        if (const RelationshipDescription *relationship = entity.relationship(key)) {
            add(prefix + QStringList { key });
            expand(*relationship->destination, rest, prefix + QStringList { key }, depth);
            return;
        }
        if (entity.attribute(key)) {
            add(prefix + QStringList { key });
            return;
        }
        // A computed key or derived property of the class: what it depends on, and, when more of the path
        // follows, the same read on the objects those paths reach.
        const KeyValueObservable *prototype = m_prototypes.forEntity(entity);
        if (!prototype)
            return;
        for (const QString &affecting : prototype->keyPathsForValuesAffectingValueForKey(key)) {
            const QStringList affectingComponents = affecting.split(QLatin1Char('.'), Qt::SkipEmptyParts);
            expand(entity, affectingComponents, prefix, depth + 1);
            if (!rest.isEmpty())
                expand(entity, affectingComponents + rest, prefix, depth + 1);
        }
    }

    void add(const QStringList &path)
    {
        if (!paths.contains(path))
            paths.append(path);
    }

    Prototypes &m_prototypes;
    QSet<QString> m_visited;
};

void registerEntity(DependencyIndex &index, const EntityDescription &entity, const INDerivedEntityDescription &description)
{
    index.registerDependent(entity, description.cachedPropertyCount());
    Prototypes prototypes;
    Expansion expansion(prototypes);
    for (const auto &definition : description.definitions()) {
        if (!definition->isCached())
            continue;
        for (const QString &keyPath : definition->keyPaths) {
            for (const QStringList &path : expansion.expandKeyPath(entity, keyPath))
                index.addDependency(entity, definition->slot, path);
        }
    }
}

} // namespace

const DependencyIndex::Generation *INDerivedDependencies::generationsForObject(const MOBase &object)
{
    ManagedObjectContext *context = object.managedObjectContext();
    if (!context)
        return nullptr;
    DependencyIndex &index = context->dependencyIndex();
    const EntityDescription &entity = object.entity();
    if (!index.isRegistered(entity))
        registerEntity(index, entity, object.derivedEntityDescription());
    return index.generations(entity);
}

QList<QStringList> INDerivedDependencies::storedPaths(const EntityDescription &entity, const QString &keyPath)
{
    Prototypes prototypes;
    return Expansion(prototypes).expandKeyPath(entity, keyPath);
}
