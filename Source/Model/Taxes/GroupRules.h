// What tax groups, client groups and item groups share (MOTaxMatrixGroup.h): one default group of each
// kind kept as a per-database parameter, the status text lists show, and the deletion check. Free
// functions on the group objects; used on their context's thread. Nothing here saves.
#pragma once

#include "Platform/Core/Error.h"

#include <QString>
#include <QStringList>

class ManagedObjectContext;
class MOBase;

namespace GroupRules {

// What tells one kind of group from the others.
struct Kind
{
    QString parameterName; // of the default group
    QString inUseMessage; // the refusal to delete a group in use
    QString defaultMessage; // the refusal to delete the default group
    QStringList inUseKeys; // the relationships whose members put a group in use
};

// The parameter names of the default groups.
inline const QString kDefaultTaxGroup = QStringLiteral("INDefaultTaxGroup");
inline const QString kDefaultClientGroup = QStringLiteral("INDefaultClientGroup");
inline const QString kDefaultItemGroup = QStringLiteral("INDefaultItemGroup");

// The group the parameter names; null when it names none, or a group that no longer exists.
MOBase *defaultGroup(ManagedObjectContext &context, const QString &parameterName);
bool isDefault(const MOBase &group, const QString &parameterName);
// Stores the group in the parameter, announcing the change of "isDefault" on the group and on the old
// default; nothing happens when it is the default already.
void makeDefault(MOBase &group, const QString &parameterName);

// The objects of the entity in the context, those inserted and not yet saved included, those deleted
// and not yet saved left out.
qsizetype countOfEntity(ManagedObjectContext &context, const QString &entityName);

// "Default", else "In use", else "Not used", localised.
QString localizedStatus(bool isDefault, bool isInUse);

// A group in use, or the default one, may not be deleted: answers false and fills *error (when given)
// with the validation error of the localised message.
bool canDelete(bool isInUse, bool isDefault, const QString &inUseMessage, const QString &defaultMessage, Error *error);

} // namespace GroupRules
