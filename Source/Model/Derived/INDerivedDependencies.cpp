#include "Model/Derived/INDerivedDependencies.h"

#include "Model/AmbrelModel.h"
#include "Model/Base/MOBase.h"
#include "Model/Entities/MOParameter.h"
#include "Model/Taxes/GroupRules.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/StoredKeyPaths.h"

#include <mutex>
#include <unordered_map>
#include <utility>

namespace {

const QString kParameterValue = QStringLiteral("value");

// The parameters' values reach no cached value by a key path: each Parameter is made a dependent of its
// own value, and the looked-up one passes its change on (MOParameter::invalidateDependentValue).
void registerParameters(DependencyIndex &index, const ManagedObjectModel &model)
{
    const EntityDescription *parameter = model.entity(QString::fromLatin1(MOParameter::kEntityName));
    if (!parameter || index.isRegistered(*parameter))
        return;
    index.registerDependent(*parameter, 1);
    index.addDependency(*parameter, 0, { kParameterValue });
}

// A cached property's slot and a stored path it depends on.
using Dependencies = QList<std::pair<int, QStringList>>;

Dependencies expandedDependencies(const EntityDescription &entity, const INDerivedEntityDescription &description)
{
    Dependencies dependencies;
    StoredKeyPaths expansion;
    for (const auto &definition : description.definitions()) {
        if (!definition->isCached())
            continue;
        for (const QString &keyPath : definition->keyPaths) {
            for (const QStringList &path : expansion.expand(entity, keyPath))
                dependencies.append({ definition->slot, path });
        }
    }
    return dependencies;
}

// The expansion depends on the model and the classes alone: for the application's model, which lives as
// long as the process, it is made once, not again in every context (each window, each background read).
const Dependencies &dependenciesOf(const EntityDescription &entity, const INDerivedEntityDescription &description,
                                   Dependencies &unkept)
{
    if (&entity.model() != AmbrelModel::currentModel().get()) {
        unkept = expandedDependencies(entity, description);
        return unkept;
    }
    static std::mutex mutex;
    static std::unordered_map<const EntityDescription *, Dependencies> kept;
    std::lock_guard lock(mutex);
    auto found = kept.find(&entity);
    if (found == kept.end())
        found = kept.emplace(&entity, expandedDependencies(entity, description)).first;
    return found->second;
}

void registerEntity(DependencyIndex &index, const EntityDescription &entity, const INDerivedEntityDescription &description)
{
    registerParameters(index, entity.model());
    index.registerDependent(entity, description.cachedPropertyCount());
    Dependencies unkept;
    for (const auto &[slot, path] : dependenciesOf(entity, description, unkept))
        index.addDependency(entity, slot, path);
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

bool INDerivedDependencies::isLookedUpInput(const ManagedObject &object, const QString &key)
{
    return key == kParameterValue && object.entity().name() == QLatin1String(MOParameter::kEntityName)
        && object.valueForKey(QStringLiteral("name")).toString() == GroupRules::kDefaultClientGroup;
}

QList<QStringList> INDerivedDependencies::storedPaths(const EntityDescription &entity, const QString &keyPath)
{
    return StoredKeyPaths().expand(entity, keyPath);
}
