#include "Storage/Document/AmbrelDocumentServices.h"

#include "Model/AmbrelModel.h"
#include "Storage/Document/INDocumentProxyParams.h"

#include <mutex>

namespace {

std::mutex s_factoryMutex;
INDocumentServices::SyncManagerFactory s_syncManagerFactory;
INDocumentServices::DocumentSenderFactory s_documentSenderFactory;

} // namespace

namespace AmbrelDocumentServices {

INDocumentServices standard(Error *error)
{
    INDocumentServices services;
    services.model = AmbrelModel::currentModel(error);
    services.modelVersions = { QString::fromLatin1(AmbrelModel::kCurrentVersionName) };
    services.makeParams
        = [](ManagedObjectContext &context) { return std::make_unique<INDocumentProxyParams>(context); };
    const std::lock_guard<std::mutex> lock(s_factoryMutex);
    services.makeSyncManager = s_syncManagerFactory;
    services.makeDocumentSender = s_documentSenderFactory;
    return services;
}

void setSharedSyncManagerFactory(INDocumentServices::SyncManagerFactory factory)
{
    const std::lock_guard<std::mutex> lock(s_factoryMutex);
    s_syncManagerFactory = std::move(factory);
}

void setSharedDocumentSenderFactory(INDocumentServices::DocumentSenderFactory factory)
{
    const std::lock_guard<std::mutex> lock(s_factoryMutex);
    s_documentSenderFactory = std::move(factory);
}

} // namespace AmbrelDocumentServices
