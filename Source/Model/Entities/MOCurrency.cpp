#include "Model/Entities/MOCurrency.h"

#include "Additions/DecimalAdditions.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOPayment.h"
#include "Platform/Foundation/DecimalFormatter.h"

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
    const int digits = unit ? DecimalAdditions::decimalScale(*unit) : 0;
    formatter->setMinimumFractionDigits(digits);
    formatter->setMaximumFractionDigits(digits);
    return formatter;
}
