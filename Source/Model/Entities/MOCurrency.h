// A currency with its locale, exchange rate and rounding unit. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOBase.h"

#include <memory>
#include <optional>

class Locale;
class ManagedObjectContext;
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

    // --- Defaults and look-up -------------------------------------------------------------------------
    // A new currency formats in the current locale at an exchange rate of 1.
    void awakeFromInsert() override;
    // The database's default currency (named after the call the rest of the model makes).
    static MOCurrency *defaultLocale(ManagedObjectContext &context);
    // The currency with exactly this code (the last fetched should there be several); a null code answers
    // the default currency. With `createIfAbsent`, text that is an ISO code, or else a currency symbol,
    // that some locale uses finds or makes the currency of that ISO code: a new one gets the code, a
    // locale that uses it (the current locale when it does) and the code's rounding unit. Anything else
    // is logged and answers null.
    static MOCurrency *currencyForCode(const QString &code, ManagedObjectContext &context, bool createIfAbsent);
    // Whether this is the default currency; in a database without one, this currency becomes it.
    bool isDefault() const;
    // Yes makes this the default currency; no does nothing.
    void setIsDefault(bool isDefault);

    // --- Deletion -------------------------------------------------------------------------------------
    // Payments, items or documents are priced in the currency.
    bool isInUse() const;
    bool canDelete(Error *error) const override;

    // --- Presentation ---------------------------------------------------------------------------------
    // The shared locale of `locale`; null when unset.
    const Locale *localeObject() const;
    // The currency name and symbol of that locale.
    QString name() const;
    QString symbol() const;
    // 1234.56789123 as numberFormatter writes it, and "<name> (<preview>)".
    QString preview() const;
    QString previewWithName() const;

    // The rounding units a currency may have, in the order they are offered.
    static const QList<Decimal> &supportedCurrencyRoundingValues();

    const INComputedKeyTable *computedKeys() const override;
};
