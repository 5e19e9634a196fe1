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
class ManagedObject;
class MOBase;

namespace INDerivedDependencies {

// The generations of the object's cached derived properties in its context's index (one per cache slot),
// registering its entity first; null for an object without a context.
const DependencyIndex::Generation *generationsForObject(const MOBase &object);

// Whether `key` of `object` is an input that derived values look up by name, so that no key path leads to
// it: the value of the default client group's parameter, as a document without a client is taxed as that
// group (MOEntry::preferredClientGroup). A change of it makes every cached value of the context stale.
bool isLookedUpInput(const ManagedObject &object, const QString &key);

// The stored paths that `keyPath`, read on objects of `entity`, depends on (StoredKeyPaths).
QList<QStringList> storedPaths(const EntityDescription &entity, const QString &keyPath);

} // namespace INDerivedDependencies
