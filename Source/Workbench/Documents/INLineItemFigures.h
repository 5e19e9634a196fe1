// The figures of a line as its fields show and read them: the quantities in the unit each one is
// counted in, the price, the discount rate in per cent, and the taxes the line pays. Shared by the
// lines table and the line popover, so a figure reads alike in both and bad text is refused alike,
// with a reason the user can act on. Main thread only.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

class ManagedObjectContext;
class MOEntry;
class MOItemGroup;
class MOLineItem;
class MOUnit;

namespace INLineItemFigures {

// The keys of the figures typed as text.
inline const QString kQuantity1 = QStringLiteral("quantity1");
inline const QString kQuantity2 = QStringLiteral("quantity2");
inline const QString kPrice = QStringLiteral("price");
inline const QString kDiscountRate = QStringLiteral("discountRate");

// The text of a figure as a field shows it; empty for a figure not set. "quantity" is the combined
// quantity, in the line's combined unit.
QString text(const MOLineItem &lineItem, const QString &key);
// Reads text typed for a figure: *value is the figure (null for empty text). False, with the reason,
// for text that is no such figure; a discount rate is a number from 0 to 100.
bool read(const MOLineItem &lineItem, const QString &key, const QString &text, QVariant *value, QString *reason);

// The units offered for a line's quantities, in their order.
QList<MOUnit *> units(ManagedObjectContext &context);
// The item groups offered for a line's tax, by name.
QList<MOItemGroup *> itemGroups(ManagedObjectContext &context);

// The taxes a line of the group pays in the document: "19%", "10% + 5%", or "Not Taxable" (no group,
// a group without a tax group, or a rule taxing nothing).
QString taxTitle(const MOItemGroup *group, const MOEntry *entry);
// A choice of the tax pop-up: the group's name and its taxes, "Services (19%)".
QString itemGroupTitle(const MOItemGroup &group, const MOEntry *entry);

} // namespace INLineItemFigures
