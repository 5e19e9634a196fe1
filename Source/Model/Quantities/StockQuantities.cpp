#include "Model/Quantities/StockQuantities.h"

#include "Model/Entities/MOLineItem.h"
#include "Platform/ObjectStore/ObjectClassRegistry.h"
#include "Platform/Predicates/Predicate.h"

namespace StockQuantities {

const QString kSoldLines
    = QStringLiteral("entry.sentDate != nil AND entry.entryType.stockModifier == -1 AND quantity1 != nil");
const QString kOneQuantity = QStringLiteral(" AND (usesSecondQuantity != YES OR quantity2 == nil)");
const QString kTwoQuantities = QStringLiteral(" AND usesSecondQuantity == YES AND quantity2 != nil");

namespace {

const PredicatePtr &soldLines()
{
    static const PredicatePtr predicate = Predicate::parse(kSoldLines);
    return predicate;
}

} // namespace

Decimal soldQuantity(const MOLineItem &line)
{
    if (!soldLines()->evaluate(static_cast<const KeyValueCoding *>(&line)))
        return Decimal();
    return line.combinedQuantity().value_or(Decimal());
}

void registerValueEquivalents()
{
    using Term = ObjectClassRegistry::ValueTerm;
    ObjectClassRegistry::registerValueEquivalent(
        QStringLiteral("MOLineItem"), QStringLiteral("soldQuantity"),
        { Term { { QStringLiteral("quantity1") }, Predicate::parse(kSoldLines + kOneQuantity), false },
          Term { { QStringLiteral("quantity1"), QStringLiteral("quantity2") },
                 Predicate::parse(kSoldLines + kTwoQuantities),
                 false } });
    ObjectClassRegistry::registerValueEquivalent(
        QStringLiteral("MOItem"), QStringLiteral("sumOfAvailableItemsInStock"),
        { Term { { QStringLiteral("stocks.@sum.quantity") }, {}, false },
          Term { { QStringLiteral("lineItems.@sum.soldQuantity") }, {}, true } });
}

} // namespace StockQuantities
