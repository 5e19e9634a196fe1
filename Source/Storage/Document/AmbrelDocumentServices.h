// The document services of the application itself: the current data model with every model version it
// shipped (the model manifest), the model's parameters over each document's context, and the store
// migration the application installs at start-up (the migration library sits above this one). The sync
// engine and the HTTP service join here as they arrive; until then the services' own defaults stand.
// Safe to use from any thread; the documents made with them are main thread only.
#pragma once

#include "Storage/Document/INDocumentServices.h"

namespace AmbrelDocumentServices {

// The model is null and *error says why when the compiled-in model cannot be loaded.
INDocumentServices standard(Error *error = nullptr);

// The store migrator every later standard() carries; empty: older stores are refused as needing migration.
void setStoreMigrator(INDocumentServices::StoreMigrator migrator);

} // namespace AmbrelDocumentServices
