// The store migration of the application: registers the entity migration policies and the value
// functions the shipped mapping models name, migrates a database's store to the current model along the
// shipped model versions reporting progress, and installs itself as the migrator of the database
// documents (AmbrelDocumentServices). Used on the thread that opens the database.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"

#include <QString>

#include <functional>

namespace INStoreMigration {

void registerPolicies();

// Brings the store at `storePath` to `model`; `progress` (may be empty) is told the progress, 0 to 1.
// On failure the store is as it was and *error says which step failed and why.
bool migrateStore(const QString &storePath, const ManagedObjectModel &model,
                  const std::function<void(double progress)> &progress, Error *error = nullptr);

// Every document made with AmbrelDocumentServices::standard() from now on migrates older stores through
// migrateStore, telling `progress` (may be empty) and the document's own migrationProgress how far it got.
void install(std::function<void(double progress)> progress = {});

} // namespace INStoreMigration
