// The document services of the application itself: the current data model with every model version it
// shipped, and the model's parameters over each document's context. The sync engine, the HTTP service
// and store migration join here as they arrive; until then the services' own defaults stand.
// Safe to use from any thread; the documents made with them are main thread only.
#pragma once

#include "Storage/Document/INDocumentServices.h"

namespace AmbrelDocumentServices {

// The model is null and *error says why when the compiled-in model cannot be loaded.
INDocumentServices standard(Error *error = nullptr);

} // namespace AmbrelDocumentServices
