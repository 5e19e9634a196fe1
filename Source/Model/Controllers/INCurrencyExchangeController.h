// Exchange rates by currency code and the conversion of amounts between rates. A rate is the number of
// units of a currency that equal one unit of the reference currency; a missing or zero rate counts as 1.
// Holds nothing but its context; made for each use on the context's thread. Nothing here saves.
#pragma once

#include "Platform/Foundation/Decimal.h"

#include <QList>
#include <QString>

#include <optional>

class ManagedObjectContext;
class MOCurrency;

class INCurrencyExchangeController
{
public:
    explicit INCurrencyExchangeController(ManagedObjectContext &context);
    INCurrencyExchangeController(const INCurrencyExchangeController &) = delete;
    INCurrencyExchangeController &operator=(const INCurrencyExchangeController &) = delete;

    // amount × (toExchange ÷ fromExchange), not rounded; none for no amount.
    static std::optional<Decimal> convert(const std::optional<Decimal> &amount,
                                          const std::optional<Decimal> &fromExchange,
                                          const std::optional<Decimal> &toExchange);
    // The rate itself, or 1 where it is missing or zero.
    static Decimal effectiveExchange(const std::optional<Decimal> &exchange);

    // The currencies with exactly this code: a code typed or imported must not reach other currencies
    // through "*" or "?".
    QList<MOCurrency *> currenciesForCode(const QString &code) const;
    // The exchange of the last of those currencies; none when no currency has the code.
    std::optional<Decimal> exchangeRateForCurrencyWithCode(const QString &code) const;
    void setExchangeRate(const Decimal &rate, const QString &code);

private:
    ManagedObjectContext &m_context;
};
