/*
 * Shares the default-group logic of the group kinds through one context parameter per kind.
 * defaultGroup reads that parameter and is the single lookup that isDefault and makeDefault both
 * rely on, so a deleted or non-group value counts as no default everywhere. The remaining
 * functions work only on the flags and messages they are given.
 */
#include "Model/Taxes/GroupRules.h"

#include "Model/Base/MOBase.h"
#include "Model/Parameters/ContextParameters.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

namespace GroupRules {

MOBase *defaultGroup(ManagedObjectContext &context, const QString &parameterName)
{
    // The cast gives null when the parameter holds nothing or an object that is not an MOBase.
    auto *group = dynamic_cast<MOBase *>(
        KeyValue::object(ContextParameters::parameterObjectValueForName(context, parameterName)));
    return group && !group->isDeleted() ? group : nullptr;
}

bool isDefault(const MOBase &group, const QString &parameterName)
{
    ManagedObjectContext *context = group.managedObjectContext();
    // A group outside any context is never the default; the comparison is by object identity.
    return context && defaultGroup(*context, parameterName) == &group;
}

void makeDefault(MOBase &group, const QString &parameterName)
{
    ManagedObjectContext *context = group.managedObjectContext();
    if (!context)
        return;
    MOBase *old = defaultGroup(*context, parameterName);
    if (old == &group)
        return;
    const QString key = QStringLiteral("isDefault");
    // The will/did calls nest: new group opens first and closes last, the old default is bracketed
    // inside, and the parameter changes between them.
    group.willChangeValueForKey(key);
    if (old)
        old->willChangeValueForKey(key);
    ContextParameters::setParameterObjectValue(*context, group.toVariant(), parameterName);
    if (old)
        old->didChangeValueForKey(key);
    group.didChangeValueForKey(key);
}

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
    // When a group is both in use and the default, the in-use message is the one reported.
    if (error)
        *error = MOBase::validationErrorWithLocalizedDescription(
            localizedAppString(isInUse ? inUseMessage : defaultMessage));
    return false;
}

} // namespace GroupRules
