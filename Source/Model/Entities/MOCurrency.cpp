/*
 * Implements the currency entity: typed key accessors, finding or creating a currency by ISO code
 * or symbol, the database's default currency kept by DefaultObject under the key
 * INDefaultCurrency, the deletion rule, and presentation through the shared locale table. The
 * formatter, name, symbol and preview all derive from the stored locale identifier and rounding
 * unit. computedKeys ties each derived key to the stored keys it reads and gives isDefault its
 * setter.
 */
#include "Model/Entities/MOCurrency.h"

#include "Additions/ContextAdditions.h"
#include "Additions/DecimalAdditions.h"
#include "Additions/INLocales.h"
#include "Additions/LocaleAdditions.h"
#include "Model/Currencies/CurrencyRounding.h"
#include "Model/Derived/INComputedKeyTable.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOPayment.h"
#include "Model/ModelLog.h"
#include "Model/Support/DefaultObject.h"
#include "Model/Support/DeletionRefusal.h"
#include "Platform/Foundation/DecimalFormatter.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <QLocale>

#include <algorithm>

QString MOCurrency::code() const
{
    return stringValue(QStringLiteral("code"));
}

void MOCurrency::setCode(const QString &value)
{
    setStringValue(value, QStringLiteral("code"));
}

QString MOCurrency::locale() const
{
    return stringValue(QStringLiteral("locale"));
}

void MOCurrency::setLocale(const QString &value)
{
    setStringValue(value, QStringLiteral("locale"));
}

Decimal MOCurrency::exchange() const
{
    return decimalValue(QStringLiteral("exchange"));
}

void MOCurrency::setExchange(const Decimal &value)
{
    setDecimalValue(value, QStringLiteral("exchange"));
}

QDateTime MOCurrency::fetchedAt() const
{
    return dateValue(QStringLiteral("fetchedAt"));
}

void MOCurrency::setFetchedAt(const QDateTime &value)
{
    setDateValue(value, QStringLiteral("fetchedAt"));
}

std::optional<Decimal> MOCurrency::rounding() const
{
    return optionalDecimalValue(QStringLiteral("rounding"));
}

void MOCurrency::setRounding(const std::optional<Decimal> &value)
{
    setDecimalValue(value, QStringLiteral("rounding"));
}

QList<MOEntry *> MOCurrency::entries() const
{
    return relatedObjects<MOEntry>(QStringLiteral("entries"));
}

void MOCurrency::addToEntries(MOEntry *object)
{
    addObject(QStringLiteral("entries"), object);
}

void MOCurrency::removeFromEntries(MOEntry *object)
{
    removeObject(QStringLiteral("entries"), object);
}

QList<MOItem *> MOCurrency::items() const
{
    return relatedObjects<MOItem>(QStringLiteral("items"));
}

void MOCurrency::addToItems(MOItem *object)
{
    addObject(QStringLiteral("items"), object);
}

void MOCurrency::removeFromItems(MOItem *object)
{
    removeObject(QStringLiteral("items"), object);
}

QList<MOPayment *> MOCurrency::payments() const
{
    return relatedObjects<MOPayment>(QStringLiteral("payments"));
}

void MOCurrency::addToPayments(MOPayment *object)
{
    addObject(QStringLiteral("payments"), object);
}

void MOCurrency::removeFromPayments(MOPayment *object)
{
    removeObject(QStringLiteral("payments"), object);
}

std::unique_ptr<DecimalFormatter> MOCurrency::numberFormatter() const
{
    auto formatter = std::make_unique<DecimalFormatter>(locale(), DecimalFormatter::Style::Currency);
    const std::optional<Decimal> unit = rounding();
    // The unit's decimal scale, as decimalScale reports it, is used as both minimum and maximum,
    // so every number shows exactly that many fraction digits; without a unit, zero.
    const int digits = unit ? DecimalAdditions::decimalScale(*unit) : 0;
    formatter->setMinimumFractionDigits(digits);
    formatter->setMaximumFractionDigits(digits);
    return formatter;
}

// --- Defaults and look-up -----------------------------------------------------------------------------

namespace {

// Shared by defaultLocale, isDefault and setIsDefault, so all three read and write the same
// default.
const QString kDefaultCurrency = QStringLiteral("INDefaultCurrency");

// Of several locales that use a currency, the current one when it is among them, else the first by
// identifier: the table itself has no order, and the choice must not change from one run to the next.
const Locale *preferredLocale(QList<const Locale *> locales)
{
    // An empty list gives null, which currencyForCode takes as not found.
    if (locales.isEmpty())
        return nullptr;
    // Name of the default QLocale, in Qt's language_territory form such as "en_US", compared with
    // each identifier as is.
    const QString current = QLocale().name();
    for (const Locale *locale : locales) {
        if (locale->identifier() == current)
            return locale;
    }
    // Sorts the by-value copy, so the caller's list keeps its order.
    std::sort(locales.begin(), locales.end(),
              [](const Locale *a, const Locale *b) { return a->identifier() < b->identifier(); });
    return locales.first();
}

} // namespace

void MOCurrency::awakeFromInsert()
{
    // Base set-up runs first so the values below are not overwritten by it.
    MOBase::awakeFromInsert();
    // Code and rounding stay unset, so until a rounding is set the formatter of a new currency
    // writes no fraction digits.
    setLocale(QLocale().name());
    setExchange(Decimal(1));
}

MOCurrency *MOCurrency::defaultLocale(ManagedObjectContext &context)
{
    // Despite its name, answers the default currency object.
    return DefaultObject::get<MOCurrency>(context, kDefaultCurrency);
}

MOCurrency *MOCurrency::currencyForCode(const QString &code, ManagedObjectContext &context, bool createIfAbsent)
{
    // Only a null code selects the default; an empty code goes on to look-up.
    if (code.isNull())
        return defaultLocale(context);
    // Exact match on the stored code; with several matches the last one fetched is returned.
    if (auto *found = ContextAdditions::lastObjectWithValue<MOCurrency>(context, QStringLiteral("code"), code))
        return found;
    // Without creation, only an exact stored code is found; the symbol route below is never tried.
    if (!createIfAbsent)
        return nullptr;

    INLocales &locales = INLocales::sharedLocales();
    // First taken as an ISO code: the locales that use that code.
    const Locale *locale = preferredLocale(locales.localesForCurrencyCode(code));
    if (!locale) {
        // A symbol names the currency of its ISO code; that currency may already be there.
        locale = preferredLocale(locales.localesForCurrencySymbol(code));
        // A symbol maps to a locale's ISO code, and a currency stored under that code is returned
        // instead of creating a second one with the same code.
        if (locale) {
            if (auto *found = ContextAdditions::lastObjectWithValue<MOCurrency>(context, QStringLiteral("code"),
                                                                                locale->currencyCode()))
                return found;
        }
    }
    // Also refused: a locale whose currency code is empty, since the new object would get no code.
    if (!locale || locale->currencyCode().isEmpty()) {
        ModelLog::warning(QStringLiteral("Invalid currency code '%1'").arg(code));
        return nullptr;
    }
    // The stored code is the locale's ISO code, not the text passed in, so a symbol given as input
    // is stored as its code.
    auto *currency = context.insertNewObject<MOCurrency>(QString::fromLatin1(kEntityName));
    currency->setCode(locale->currencyCode());
    currency->setLocale(locale->identifier());
    // The rounding unit comes from the code's table entry, not from the locale.
    currency->setRounding(CurrencyRounding::roundingUnitForCode(locale->currencyCode()));
    return currency;
}

bool MOCurrency::isDefault() const
{
    // The const_cast is needed because the check may record this currency as the default, a write
    // from a const getter.
    return DefaultObject::isDefaultOrBecomes(const_cast<MOCurrency &>(*this), kDefaultCurrency);
}

void MOCurrency::setIsDefault(bool isDefault)
{
    // False is ignored, so the default can only be moved to another currency, never cleared here.
    if (isDefault)
        DefaultObject::make(*this, kDefaultCurrency);
}

// --- Deletion -----------------------------------------------------------------------------------------

bool MOCurrency::isInUse() const
{
    // Short-circuits in this order: payments, then items, then documents.
    return !payments().isEmpty() || !items().isEmpty() || !entries().isEmpty();
}

bool MOCurrency::canDelete(Error *error) const
{
    // Only use blocks deletion; being the default currency does not.
    if (isInUse())
        return DeletionRefusal::refuse(error, "This currency is being used by other items.");
    return true;
}

// --- Presentation -------------------------------------------------------------------------------------

const Locale *MOCurrency::localeObject() const
{
    const QString identifier = locale();
    // An empty identifier gives null; any non-empty one yields the shared table's locale for it,
    // since the look-up returns a reference.
    return identifier.isEmpty() ? nullptr : &INLocales::sharedLocales().localeForIdentifier(identifier);
}

QString MOCurrency::name() const
{
    const Locale *object = localeObject();
    // Null text without a locale, the same for symbol below.
    return object ? LocaleAdditions::currencyName(*object) : QString();
}

QString MOCurrency::symbol() const
{
    const Locale *object = localeObject();
    return object ? object->currencySymbol() : QString();
}

QString MOCurrency::preview() const
{
    // A sample with many fraction digits so the preview shows how far the rounding unit's digit
    // count shortens it.
    return numberFormatter()->toString(Decimal::fromString(u"1234.56789123"));
}

QString MOCurrency::previewWithName() const
{
    // With no locale the name is empty, giving " (<preview>)".
    return QStringLiteral("%1 (%2)").arg(name(), preview());
}

const QList<Decimal> &MOCurrency::supportedCurrencyRoundingValues()
{
    return CurrencyRounding::supportedRoundingValues();
}

const INComputedKeyTable *MOCurrency::computedKeys() const
{
    static const INComputedKeyTable table = [] {
        const QStringList localeKey { QStringLiteral("locale") };
        INComputedKeyTable keys;
        // isDefault lists no inputs, so no key of the currency is declared to change it.
        keys.add(QStringLiteral("isDefault"), &MOCurrency::isDefault, {}, &MOCurrency::setIsDefault)
            .add(QStringLiteral("isInUse"), &MOCurrency::isInUse,
                 { QStringLiteral("payments"), QStringLiteral("items"), QStringLiteral("entries") })
            .add(QStringLiteral("name"), &MOCurrency::name, localeKey)
            .add(QStringLiteral("symbol"), &MOCurrency::symbol, localeKey)
            .add(QStringLiteral("preview"), &MOCurrency::preview,
                 { QStringLiteral("locale"), QStringLiteral("code"), QStringLiteral("rounding") })
            .add(QStringLiteral("previewWithName"), &MOCurrency::previewWithName,
                 { QStringLiteral("preview"), QStringLiteral("locale") });
        return keys;
    }();
    return &table;
}
