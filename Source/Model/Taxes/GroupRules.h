// What tax groups, client groups and item groups share (MOTaxMatrixGroup.h): the parameters of their
// default groups (kept as DefaultObject does), the status text lists show, and the deletion check. Free
// functions on the group objects; used on their context's thread. Nothing here saves.
#pragma once

#include "Platform/Core/Error.h"

#include <QString>
#include <QStringList>

class ManagedObjectContext;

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

// The objects of the entity in the context, those inserted and not yet saved included, those deleted
// and not yet saved left out.
qsizetype countOfEntity(ManagedObjectContext &context, const QString &entityName);

// "Default", else "In use", else "Not used", localised.
QString localizedStatus(bool isDefault, bool isInUse);

// A group in use, or the default one, may not be deleted: answers false and fills *error (when given)
// with the validation error of the localised message.
bool canDelete(bool isInUse, bool isDefault, const QString &inUseMessage, const QString &defaultMessage, Error *error);

} // namespace GroupRules
