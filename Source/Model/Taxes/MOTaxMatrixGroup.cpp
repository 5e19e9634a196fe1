/*
 * Ties a tax-matrix group to its kind: the default is found through the kind's parameter name, and
 * the status text, deletion check and computed keys draw on the kind's messages and in-use keys.
 */
#include "Model/Taxes/MOTaxMatrixGroup.h"

bool MOTaxMatrixGroup::isDefault() const
{
    ManagedObjectContext *context = managedObjectContext();
    // A group outside any context is never the default.
    return context && DefaultObject::get(*context, kind().parameterName) == this;
}

void MOTaxMatrixGroup::makeDefault()
{
    DefaultObject::make(*this, kind().parameterName);
}

QString MOTaxMatrixGroup::localizedStatus() const
{
    return GroupRules::localizedStatus(isDefault(), isInUse());
}

bool MOTaxMatrixGroup::canDelete(Error *error) const
{
    return GroupRules::canDelete(isInUse(), isDefault(), kind().inUseMessage, kind().defaultMessage, error);
}

INComputedKeyTable MOTaxMatrixGroup::computedKeysOfKind(const GroupRules::Kind &kind)
{
    INComputedKeyTable keys;
    // The last argument lists the keys each value follows, so localizedStatus follows isDefault
    // and isInUse.
    keys.add(QStringLiteral("isDefault"), &MOTaxMatrixGroup::isDefault)
        .add(QStringLiteral("isInUse"), &MOTaxMatrixGroup::isInUse, kind.inUseKeys)
        .add(QStringLiteral("localizedStatus"), &MOTaxMatrixGroup::localizedStatus,
             { QStringLiteral("isDefault"), QStringLiteral("isInUse") });
    return keys;
}
