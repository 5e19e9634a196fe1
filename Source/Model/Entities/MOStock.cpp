/*
 * Stores a stock movement: its date, quantity and currency, and the item, supplier and line item
 * it belongs to, all through the base class's keyed accessors. Only the quantity goes through an
 * undo-aware setter, and a newly inserted movement is stamped with the current date.
 */
#include "Model/Entities/MOStock.h"

#include "Additions/DecimalAdditions.h"

#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOLineItem.h"

QDateTime MOStock::date() const
{
    return dateValue(QStringLiteral("date"));
}

void MOStock::setDate(const QDateTime &value)
{
    setDateValue(value, QStringLiteral("date"));
}

std::optional<Decimal> MOStock::quantity() const
{
    return optionalDecimalValue(QStringLiteral("quantity"));
}

void MOStock::setQuantity(const std::optional<Decimal> &value)
{
    // The optional is converted to a stored value for the base class. The undo action converts the
    // previous stored value back to an optional and calls this same setter with it.
    setValueWithUndo(DecimalAdditions::valueFromOptionalDecimal(value), QStringLiteral("quantity"),
                     [](MOBase &stock, const QVariant &old) {
                         static_cast<MOStock &>(stock).setQuantity(DecimalAdditions::optionalDecimalFromValue(old));
                     });
}

QString MOStock::currencyCode() const
{
    return stringValue(QStringLiteral("currencyCode"));
}

void MOStock::setCurrencyCode(const QString &value)
{
    setStringValue(value, QStringLiteral("currencyCode"));
}

MOItem *MOStock::item() const
{
    return relatedObject<MOItem>(QStringLiteral("item"));
}

void MOStock::setItem(MOItem *object)
{
    setRelatedObject(object, QStringLiteral("item"));
}

MOClient *MOStock::supplier() const
{
    return relatedObject<MOClient>(QStringLiteral("supplier"));
}

void MOStock::setSupplier(MOClient *object)
{
    setRelatedObject(object, QStringLiteral("supplier"));
}

MOLineItem *MOStock::lineItem() const
{
    return relatedObject<MOLineItem>(QStringLiteral("lineItem"));
}

void MOStock::setLineItem(MOLineItem *object)
{
    setRelatedObject(object, QStringLiteral("lineItem"));
}

void MOStock::awakeFromInsert()
{
    // The base class's insertion work runs first. The date is taken in UTC, so it does not depend
    // on the device's time zone.
    MOBase::awakeFromInsert();
    setDate(QDateTime::currentDateTimeUtc());
}
