// The document services of the application itself: the current data model with every model version it
// shipped (the model manifest), the model's parameters over each document's context, and the sync
// engine, e-mail senders and store migration the application registered (those libraries sit above this
// one). The HTTP service joins here as it arrives; until then the services' own defaults stand. Safe to
// use from any thread; the documents made with them are main thread only.
#pragma once

#include "Storage/Document/INDocumentServices.h"

namespace AmbrelDocumentServices {

// The model is null and *error says why when the compiled-in model cannot be loaded.
INDocumentServices standard(Error *error = nullptr);

// The sync engine links above this library: the application registers its factory once at start-up
// (before any document opens), and standard() hands it to every document. Unset: no sync.
void setSharedSyncManagerFactory(INDocumentServices::SyncManagerFactory factory);
// The store migrator every later standard() carries; empty: older stores are refused as needing migration.
void setStoreMigrator(INDocumentServices::StoreMigrator migrator);

// The mail library likewise: the maker of e-mail senders (INMailServices::senderFactory). Unset: no
// document sends e-mail.
void setSharedDocumentSenderFactory(INDocumentServices::DocumentSenderFactory factory);

} // namespace AmbrelDocumentServices
