#include "Model/Derived/INDerivedDependencies.h"

#include "Model/Base/MOBase.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/StoredKeyPaths.h"

namespace {

void registerEntity(DependencyIndex &index, const EntityDescription &entity, const INDerivedEntityDescription &description)
{
    index.registerDependent(entity, description.cachedPropertyCount());
    StoredKeyPaths expansion;
    for (const auto &definition : description.definitions()) {
        if (!definition->isCached())
            continue;
        for (const QString &keyPath : definition->keyPaths) {
            for (const QStringList &path : expansion.expand(entity, keyPath))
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
    return StoredKeyPaths().expand(entity, keyPath);
}
