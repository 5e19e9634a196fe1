// Look-ups the store migration policies share: destination objects found by an attribute (the last match,
// as the model's own look-ups), the currency of a code, the unit of a text (made when missing) and the
// terms of a tax rule held by a plain object. Free functions; used on the migrating thread.
#pragma once

#include "Model/Taxes/INTaxCalculator.h"

#include <QString>
#include <QVariant>

class ManagedObject;
class ManagedObjectContext;
class MigrationManager;
struct EntityMapping;

namespace INMigrationLookups {

// The destination instance the mapping made from `source` (the last, should there be several); null when
// it made none.
ManagedObject *instanceOf(MigrationManager &manager, const EntityMapping &mapping, const ManagedObject &source);
// The last object of the entity whose `key` equals `value`; null when none does.
ManagedObject *lastObjectWithValue(ManagedObjectContext &context, const QString &entity, const QString &key,
                                   const QVariant &value);
// The first Currency with that code; null for an empty code or when none has it.
ManagedObject *currencyForCode(ManagedObjectContext &context, const QString &code);
// The last Unit named `text`; when none is, a new one with that name and plural, type 0, fraction digits
// 0 to 7, the format "<t><quantity/> <unit/></t>" and the next order.
ManagedObject *unitForText(ManagedObjectContext &context, const QString &text);
// The modes and rates of a TaxRule.
INTaxCalculator::Terms taxTerms(const ManagedObject &taxRule);

} // namespace INMigrationLookups
