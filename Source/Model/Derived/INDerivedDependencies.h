// The cached derived properties of an entity class, registered with the dependency index of a context
// (Platform/ObjectStore/DependencyIndex.h): each dependency key path of a property is expanded, through
// the computed keys and derived properties it names, into the paths of stored properties it finally
// reads, and the index invalidates the property whenever one of those changes. An entity registers in a
// context when one of its objects first caches a value. Used on the context's thread.
#pragma once

#include "Platform/ObjectStore/DependencyIndex.h"

#include <QList>
#include <QStringList>

class EntityDescription;
class MOBase;

namespace INDerivedDependencies {

// The generations of the object's cached derived properties in its context's index (one per cache slot),
// registering its entity first; null for an object without a context.
const DependencyIndex::Generation *generationsForObject(const MOBase &object);

// The stored paths that `keyPath`, read on objects of `entity`, depends on (StoredKeyPaths).
QList<QStringList> storedPaths(const EntityDescription &entity, const QString &keyPath);

} // namespace INDerivedDependencies
