// What the step to model 3 derives from objects of the previous major version: the tax pair of a line
// item or an item (its up to two rates) and the item-group name of a pair; and the value functions the
// step's mapping expressions call (registered with the predicate function registry). Stateless; used on
// the migrating thread.
#pragma once

#include "Platform/Foundation/Decimal.h"

#include <QList>
#include <QString>

class ManagedObject;

namespace INMigrationManagedObjects_3 {

using TaxPair = QList<Decimal>;

// The line item's "tax" when set, then its entry's "secondTax" when set.
TaxPair lineItemTaxPair(const ManagedObject &lineItem);
// The item's "tax" when set; then, when strictly more of its line items lie in documents with a second
// tax than in documents without, the second tax of one of the former.
TaxPair itemTaxPair(const ManagedObject &item);
// "Group", then the first rate ("%@"), then "_" and the second rate: Group, Group19, Group19_7. The
// first word is localised; `prefix` replaces it ("Tax" names the tax group the same way).
QString nameForTaxPair(const TaxPair &pair, const QString &prefix = QStringLiteral("Group"));

// "localeMigration_currencyCode", "stringByDeletingStringAfterBlank", "stringByDeletingStringBeforeBlank",
// "_INMigrationManagedObjects_3_lineItem_taxPair", "_INMigrationManagedObjects_3_item_taxPair",
// "_INMigrationManagedObjects_3_lineItem_itemGroupName", "_INMigrationManagedObjects_3_item_itemGroupName",
// "_INMigrationManagedObjects_3_itemGroupNameForTaxPair:". Registering again does nothing.
void registerValueFunctions();

// The text before the first blank; the whole text without one.
QString stringByDeletingStringAfterBlank(const QString &text);
// The text after the first blank; the whole text without one or when the blank is its last character.
QString stringByDeletingStringBeforeBlank(const QString &text);

} // namespace INMigrationManagedObjects_3
