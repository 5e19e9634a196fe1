#include "Storage/Document/AmbrelDocumentServices.h"

#include "Model/AmbrelModel.h"
#include "Platform/ObjectStore/Migration/ModelVersionManifest.h"
#include "Storage/Document/INDocumentProxyParams.h"

#include <mutex>

namespace AmbrelDocumentServices {

namespace {

std::mutex &migratorMutex()
{
    static std::mutex mutex;
    return mutex;
}

INDocumentServices::StoreMigrator &sharedMigrator()
{
    static INDocumentServices::StoreMigrator migrator;
    return migrator;
}

} // namespace

void setStoreMigrator(INDocumentServices::StoreMigrator migrator)
{
    std::lock_guard lock(migratorMutex());
    sharedMigrator() = std::move(migrator);
}

INDocumentServices standard(Error *error)
{
    INDocumentServices services;
    services.model = AmbrelModel::currentModel(error);
    const ModelVersionManifestPtr manifest = ModelVersionManifest::shared();
    services.modelVersions = manifest ? manifest->versionNames() : QStringList();
    if (!services.modelVersions.contains(QString::fromLatin1(AmbrelModel::kCurrentVersionName)))
        services.modelVersions.append(QString::fromLatin1(AmbrelModel::kCurrentVersionName));
    {
        std::lock_guard lock(migratorMutex());
        services.migrateStore = sharedMigrator();
    }
    services.makeParams
        = [](ManagedObjectContext &context) { return std::make_unique<INDocumentProxyParams>(context); };
    return services;
}

} // namespace AmbrelDocumentServices
