// What a database document needs from the rest of the application: the data model and its versions,
// the model layer's parameters, the sync engine, the HTTP service, the e-mail senders, the backup
// manager, the user defaults
// that hold this device's id, and a way to show the user an error. The application fills one at start-up;
// tests fill their own. Plain value; the pointers are not owned and must outlive the documents.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Storage/Document/INDocumentSender.h"

#include <QStringList>

#include <functional>
#include <memory>

class INDBBackupManager;
class INDocumentHTTPService;
class INDocumentParams;
class ManagedObjectContext;
class SPSyncManager;
class StorageFileSystem;
class UserDefaults;

struct INDocumentServices
{
    // Told how far a migration (or other long work of the open) got, 0 to 1.
    using MigrationProgress = std::function<void(double progress)>;
    // Brings the store at `storePath` to `model`, through the versions in between, telling `progress` (may
    // be empty) how far it got; false and *error when it cannot.
    using StoreMigrator = std::function<bool(const QString &storePath, const ManagedObjectModel &model,
                                             const MigrationProgress &progress, Error *error)>;
    using ParamsFactory = std::function<std::unique_ptr<INDocumentParams>(ManagedObjectContext &context)>;
    using SyncManagerFactory = std::function<std::unique_ptr<SPSyncManager>()>;
    using ErrorPresenter = std::function<void(const Error &error)>;
    // Told when an open refuses a store that is damaged (empty, no store, or failing its integrity check),
    // with the newest backup of the database that still exists (empty when there is none).
    using DamagedStoreHandler
        = std::function<void(const QString &packagePath, const QString &newestBackupPath, const Error &error)>;
    // A sender of the kind for the database of `context`; it must not outlive the context.
    using DocumentSenderFactory
        = std::function<std::unique_ptr<INDocumentSender>(INDocumentSender::Kind kind, ManagedObjectContext &context)>;

    // The current data model, shared by every document of the process.
    ManagedObjectModelPtr model;
    // The version names of every data model this application has shipped, oldest first, the current one
    // last. A store of any other version was written by a newer application.
    QStringList modelVersions;
    // Empty until store migration exists: an older store is then refused as needing migration.
    StoreMigrator migrateStore;
    // What watches a migration the open runs (a progress window), and the one-time storing of an older
    // file's client defaults (ClientDefaults::storeMissing); empty: nothing.
    MigrationProgress migrationProgress;
    // Empty: the document has no parameters (AmbrelDocumentServices gives the model's).
    ParamsFactory makeParams;
    // Empty: the do-nothing sync manager.
    SyncManagerFactory makeSyncManager;
    // Null: no HTTP service.
    INDocumentHTTPService *httpService = nullptr;
    // Empty: the database sends no e-mail (documentSender is null).
    DocumentSenderFactory makeDocumentSender;
    // Null: the shared backup manager.
    INDBBackupManager *backupManager = nullptr;
    // Null: the standard user defaults.
    UserDefaults *defaults = nullptr;
    // Null: the standard file system.
    StorageFileSystem *fileSystem = nullptr;
    // Empty: errors are only logged.
    ErrorPresenter presentError;
    // The start window offers the newest backup here; empty: the refusal only reaches the caller.
    DamagedStoreHandler offerBackupForDamagedStore;
};
