/*
 * Converts amounts between exchange rates and reads or writes rates of currencies found by their
 * exact code. convert and effectiveExchange are static and need no context; the lookups fetch from
 * the controller's context. One code can reach several currencies: reading takes the last of them,
 * writing sets them all.
 */
#include "Model/Controllers/INCurrencyExchangeController.h"

#include "Additions/ContextAdditions.h"
#include "Model/Entities/MOCurrency.h"

INCurrencyExchangeController::INCurrencyExchangeController(ManagedObjectContext &context)
    : m_context(context)
{ }

Decimal INCurrencyExchangeController::effectiveExchange(const std::optional<Decimal> &exchange)
{
    // A NaN rate is treated like a missing or zero one and falls back to 1 as well.
    return exchange && !exchange->isZero() && !exchange->isNaN() ? *exchange : Decimal::one();
}

std::optional<Decimal> INCurrencyExchangeController::convert(const std::optional<Decimal> &amount,
                                                             const std::optional<Decimal> &fromExchange,
                                                             const std::optional<Decimal> &toExchange)
{
    if (!amount)
        return std::nullopt;
    const Decimal from = effectiveExchange(fromExchange);
    const Decimal to = effectiveExchange(toExchange);
    // Example: 100 at rate 2 converted to rate 3 becomes 100 × 3 ÷ 2 = 150; equal rates, such as
    // two missing ones, return the amount as given.
    if (from == to)
        return amount;
    // Multiplying first keeps the result exact wherever the quotient of the rates is not.
    return *amount * to / from;
}

QList<MOCurrency *> INCurrencyExchangeController::currenciesForCode(const QString &code) const
{
    QList<MOCurrency *> currencies;
    if (code.isEmpty())
        return currencies;
    for (ManagedObject *object : ContextAdditions::fetchObjectsWithValue(
             m_context, QString::fromLatin1(MOCurrency::kEntityName), QStringLiteral("code"), code)) {
        if (auto *currency = dynamic_cast<MOCurrency *>(object))
            currencies.append(currency);
    }
    return currencies;
}

std::optional<Decimal> INCurrencyExchangeController::exchangeRateForCurrencyWithCode(const QString &code) const
{
    const QList<MOCurrency *> currencies = currenciesForCode(code);
    if (currencies.isEmpty())
        return std::nullopt;
    // With several currencies of one code, the last in fetch order is read.
    return currencies.last()->exchange();
}

void INCurrencyExchangeController::setExchangeRate(const Decimal &rate, const QString &code)
{
    for (MOCurrency *currency : currenciesForCode(code))
        currency->setExchange(rate);
}
