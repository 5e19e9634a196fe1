/*
 * Assembles the application's INDocumentServices: the current model, the manifest's version names,
 * a parameters maker, and three factories that higher libraries register through the setters
 * below. The factories live in file-level statics behind one mutex, so each standard() copies
 * whatever was registered before it ran; a later registration reaches only later calls.
 */
#include "Storage/Document/AmbrelDocumentServices.h"

#include "Model/AmbrelModel.h"
#include "Platform/ObjectStore/Migration/ModelVersionManifest.h"
#include "Storage/Document/INDocumentProxyParams.h"

#include <mutex>

namespace {

// What the libraries above this one register at start-up.
std::mutex s_registeredMutex;
INDocumentServices::SyncManagerFactory s_syncManagerFactory;
INDocumentServices::StoreMigrator s_storeMigrator;
INDocumentServices::DocumentSenderFactory s_documentSenderFactory;

} // namespace

namespace AmbrelDocumentServices {

INDocumentServices standard(Error *error)
{
    INDocumentServices services;
    services.model = AmbrelModel::currentModel(error);
    const ModelVersionManifestPtr manifest = ModelVersionManifest::shared();
    // Without a manifest the list starts empty; the current version's name is then appended when
    // absent, so the result names it exactly once. With versions ["V1","V2"] and current "V3", the
    // result is ["V1","V2","V3"].
    services.modelVersions = manifest ? manifest->versionNames() : QStringList();
    if (!services.modelVersions.contains(QString::fromLatin1(AmbrelModel::kCurrentVersionName)))
        services.modelVersions.append(QString::fromLatin1(AmbrelModel::kCurrentVersionName));
    services.makeParams
        = [](ManagedObjectContext &context) { return std::make_unique<INDocumentProxyParams>(context); };
    // Only the registered factories are read under the lock; the model and manifest are fetched
    // before it.
    const std::lock_guard<std::mutex> lock(s_registeredMutex);
    services.makeSyncManager = s_syncManagerFactory;
    services.migrateStore = s_storeMigrator;
    services.makeDocumentSender = s_documentSenderFactory;
    return services;
}

void setSharedSyncManagerFactory(INDocumentServices::SyncManagerFactory factory)
{
    const std::lock_guard<std::mutex> lock(s_registeredMutex);
    s_syncManagerFactory = std::move(factory);
}

void setStoreMigrator(INDocumentServices::StoreMigrator migrator)
{
    const std::lock_guard<std::mutex> lock(s_registeredMutex);
    s_storeMigrator = std::move(migrator);
}

void setSharedDocumentSenderFactory(INDocumentServices::DocumentSenderFactory factory)
{
    const std::lock_guard<std::mutex> lock(s_registeredMutex);
    s_documentSenderFactory = std::move(factory);
}

} // namespace AmbrelDocumentServices
