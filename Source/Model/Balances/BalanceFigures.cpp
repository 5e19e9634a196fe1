/*
 * Reads balance figures from objects: amount fetches a key path, converts it to a Decimal and
 * reads NaN as zero, and paymentStatuses gathers each document's "paymentStatus" string into a
 * set.
 */
#include "Model/Balances/BalanceFigures.h"

#include "Additions/DecimalAdditions.h"
#include "Model/Entities/MOEntry.h"

namespace BalanceFigures {

Decimal amount(const KeyValueCoding &object, const QString &keyPath)
{
    const Decimal value = DecimalAdditions::decimalFromValue(object.valueForKeyPath(keyPath));
    // Turning NaN into a default Decimal keeps one unreadable figure from making sum NaN.
    return value.isNaN() ? Decimal() : value;
}

QSet<QString> paymentStatuses(const QList<MOEntry *> &entries)
{
    QSet<QString> statuses;
    for (const MOEntry *entry : entries)
        statuses.insert(entry->valueForKey(QStringLiteral("paymentStatus")).toString());
    return statuses;
}

} // namespace BalanceFigures
