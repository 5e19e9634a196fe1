#include "Model/Balances/BalanceFigures.h"

#include "Additions/DecimalAdditions.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOPayment.h"

namespace BalanceFigures {
namespace {

// 1 ÷ rate, as the documents' views in the default currency convert; a rate of 0 or none counts as 1.
Decimal reciprocal(const std::optional<Decimal> &rate)
{
    if (!rate || rate->isNaN() || rate->isZero())
        return Decimal::one();
    return Decimal::one() / *rate;
}

} // namespace

Decimal entryAmount(const MOEntry &entry, const QString &key)
{
    const Decimal amount = DecimalAdditions::decimalFromValue(entry.valueForKey(key));
    return amount.isNaN() ? Decimal() : amount;
}

QString entryPaymentStatus(const MOEntry &entry)
{
    return entry.valueForKey(QStringLiteral("paymentStatus")).toString();
}

QSet<QString> paymentStatuses(const QList<MOEntry *> &entries)
{
    QSet<QString> statuses;
    for (const MOEntry *entry : entries)
        statuses.insert(entryPaymentStatus(*entry));
    return statuses;
}

bool isSent(const MOEntry &entry)
{
    return entry.sentDate().isValid();
}

int balanceType(const MOEntry &entry)
{
    const MOEntryType *type = entry.entryType();
    return type ? type->balanceType() : 0;
}

Decimal nativeBalanced(const MOEntry &entry, const QString &key)
{
    return entryAmount(entry, key) * Decimal(balanceType(entry)) * reciprocal(entry.currencyRate());
}

Decimal nativeSignedAmount(const MOPayment &payment)
{
    const Decimal amount = payment.amount().value_or(Decimal());
    const MOCurrency *currency = payment.currency();
    const Decimal signedAmount = payment.isOutgoing() ? -amount : amount;
    return signedAmount * reciprocal(currency ? std::optional<Decimal>(currency->exchange()) : std::nullopt);
}

} // namespace BalanceFigures
