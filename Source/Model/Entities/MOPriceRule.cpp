/*
 * Gives key-value access to a price rule's name, order, stored condition, action type, amount and
 * discount rate, and to the item it belongs to. Each accessor reads or writes one attribute by
 * key; the rule itself does no work, and MOLineItem reads these values to pick a rule and apply
 * it.
 */
#include "Model/Entities/MOPriceRule.h"

#include "Model/Entities/MOItem.h"

QString MOPriceRule::name() const
{
    return stringValue(QStringLiteral("name"));
}

void MOPriceRule::setName(const QString &value)
{
    setStringValue(value, QStringLiteral("name"));
}

int MOPriceRule::order() const
{
    return intValue(QStringLiteral("order"));
}

void MOPriceRule::setOrder(int value)
{
    setIntValue(value, QStringLiteral("order"));
}

// The condition is kept as raw bytes; MOLineItem::conformingPriceRule reads it and logs one it
// cannot read.
QByteArray MOPriceRule::predicate() const
{
    return dataValue(QStringLiteral("predicate"));
}

void MOPriceRule::setPredicate(const QByteArray &value)
{
    setDataValue(value, QStringLiteral("predicate"));
}

// Action type 0 is the only one applyPriceRule acts on, setting the line's price to amount.
int MOPriceRule::actionType() const
{
    return intValue(QStringLiteral("actionType"));
}

void MOPriceRule::setActionType(int value)
{
    setIntValue(value, QStringLiteral("actionType"));
}

std::optional<Decimal> MOPriceRule::amount() const
{
    return optionalDecimalValue(QStringLiteral("amount"));
}

void MOPriceRule::setAmount(const std::optional<Decimal> &value)
{
    setDecimalValue(value, QStringLiteral("amount"));
}

std::optional<Decimal> MOPriceRule::discountRate() const
{
    return optionalDecimalValue(QStringLiteral("discountRate"));
}

void MOPriceRule::setDiscountRate(const std::optional<Decimal> &value)
{
    setDecimalValue(value, QStringLiteral("discountRate"));
}

MOItem *MOPriceRule::item() const
{
    return relatedObject<MOItem>(QStringLiteral("item"));
}

void MOPriceRule::setItem(MOItem *object)
{
    setRelatedObject(object, QStringLiteral("item"));
}
