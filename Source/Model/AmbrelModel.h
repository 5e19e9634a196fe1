// The application's data model: registers the entity classes with the object store by class name, and
// loads the current model version. The application, the storage layer and the tests all go through here.
// Safe to use from any thread.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"

#include <QString>

namespace AmbrelModel {

// The model version new stores are written with.
inline constexpr const char *kCurrentVersionName = "Ambrel23";

// Registers every entity class ("MOEntry" ...); calling it again does nothing.
void registerClasses();
// The current model (":/Models/Ambrel23.json"), loaded once, with the classes registered; null and
// *error if the compiled-in resource cannot be loaded.
ManagedObjectModelPtr currentModel(Error *error = nullptr);

} // namespace AmbrelModel
