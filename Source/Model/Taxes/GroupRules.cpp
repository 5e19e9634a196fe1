#include "Model/Taxes/GroupRules.h"

#include "Model/Support/DeletionRefusal.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

namespace GroupRules {

qsizetype countOfEntity(ManagedObjectContext &context, const QString &entityName)
{
    return context.countForFetchRequest(FetchRequest(entityName));
}

QString localizedStatus(bool isDefault, bool isInUse)
{
    if (isDefault)
        return localizedAppString(QStringLiteral("Default"));
    return localizedAppString(isInUse ? QStringLiteral("In use") : QStringLiteral("Not used"));
}

bool canDelete(bool isInUse, bool isDefault, const QString &inUseMessage, const QString &defaultMessage, Error *error)
{
    if (!isInUse && !isDefault)
        return true;
    return DeletionRefusal::refuse(error, isInUse ? inUseMessage : defaultMessage);
}

} // namespace GroupRules
