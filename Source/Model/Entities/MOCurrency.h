// A currency with its locale, exchange rate and rounding unit. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOBase.h"

#include <memory>
#include <optional>

class MOEntry;
class MOItem;
class MOPayment;

class MOCurrency : public MOBase
{
public:
    static constexpr const char *kEntityName = "Currency";

    // Attributes
    QString code() const;
    void setCode(const QString &value);
    QString locale() const;
    void setLocale(const QString &value);
    Decimal exchange() const;
    void setExchange(const Decimal &value);
    QDateTime fetchedAt() const;
    void setFetchedAt(const QDateTime &value);
    std::optional<Decimal> rounding() const;
    void setRounding(const std::optional<Decimal> &value);

    // Relationships
    QList<MOEntry *> entries() const;
    void addToEntries(MOEntry *object);
    void removeFromEntries(MOEntry *object);
    QList<MOItem *> items() const;
    void addToItems(MOItem *object);
    void removeFromItems(MOItem *object);
    QList<MOPayment *> payments() const;
    void addToPayments(MOPayment *object);
    void removeFromPayments(MOPayment *object);

    // A new currency-style formatter each call: the locale of the currency, as many fraction digits as
    // its rounding unit has (none without one).
    std::unique_ptr<DecimalFormatter> numberFormatter() const override;
};
