#include "Storage/Document/AmbrelDocumentServices.h"

#include "Model/AmbrelModel.h"
#include "Storage/Document/INDocumentProxyParams.h"

namespace AmbrelDocumentServices {

INDocumentServices standard(Error *error)
{
    INDocumentServices services;
    services.model = AmbrelModel::currentModel(error);
    services.modelVersions = { QString::fromLatin1(AmbrelModel::kCurrentVersionName) };
    services.makeParams
        = [](ManagedObjectContext &context) { return std::make_unique<INDocumentProxyParams>(context); };
    return services;
}

} // namespace AmbrelDocumentServices
