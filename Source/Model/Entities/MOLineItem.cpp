#include "Model/Entities/MOLineItem.h"

#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOStock.h"
#include "Model/Entities/MOTemplate.h"
#include "Model/Entities/MOUnit.h"

QString MOLineItem::type() const
{
    return stringValue(QStringLiteral("type"));
}

void MOLineItem::setType(const QString &value)
{
    setStringValue(value, QStringLiteral("type"));
}

int MOLineItem::order() const
{
    return intValue(QStringLiteral("order"));
}

void MOLineItem::setOrder(int value)
{
    setIntValue(value, QStringLiteral("order"));
}

QString MOLineItem::title() const
{
    return stringValue(QStringLiteral("title"));
}

void MOLineItem::setTitle(const QString &value)
{
    setStringValue(value, QStringLiteral("title"));
}

QString MOLineItem::desc() const
{
    return stringValue(QStringLiteral("desc"));
}

void MOLineItem::setDesc(const QString &value)
{
    setStringValue(value, QStringLiteral("desc"));
}

QString MOLineItem::itemNr() const
{
    return stringValue(QStringLiteral("itemNr"));
}

void MOLineItem::setItemNr(const QString &value)
{
    setStringValue(value, QStringLiteral("itemNr"));
}

std::optional<Decimal> MOLineItem::price() const
{
    return optionalDecimalValue(QStringLiteral("price"));
}

void MOLineItem::setPrice(const std::optional<Decimal> &value)
{
    setDecimalValue(value, QStringLiteral("price"));
}

std::optional<Decimal> MOLineItem::costPrice() const
{
    return optionalDecimalValue(QStringLiteral("costPrice"));
}

void MOLineItem::setCostPrice(const std::optional<Decimal> &value)
{
    setDecimalValue(value, QStringLiteral("costPrice"));
}

std::optional<Decimal> MOLineItem::quantity1() const
{
    return optionalDecimalValue(QStringLiteral("quantity1"));
}

void MOLineItem::setQuantity1(const std::optional<Decimal> &value)
{
    setDecimalValue(value, QStringLiteral("quantity1"));
}

std::optional<Decimal> MOLineItem::quantity2() const
{
    return optionalDecimalValue(QStringLiteral("quantity2"));
}

void MOLineItem::setQuantity2(const std::optional<Decimal> &value)
{
    setDecimalValue(value, QStringLiteral("quantity2"));
}

bool MOLineItem::usesSecondQuantity() const
{
    return boolValue(QStringLiteral("usesSecondQuantity"));
}

void MOLineItem::setUsesSecondQuantity(bool value)
{
    setBoolValue(value, QStringLiteral("usesSecondQuantity"));
}

std::optional<Decimal> MOLineItem::discountRate() const
{
    return optionalDecimalValue(QStringLiteral("discountRate"));
}

void MOLineItem::setDiscountRate(const std::optional<Decimal> &value)
{
    setDecimalValue(value, QStringLiteral("discountRate"));
}

QDateTime MOLineItem::actionDate() const
{
    return dateValue(QStringLiteral("actionDate"));
}

void MOLineItem::setActionDate(const QDateTime &value)
{
    setDateValue(value, QStringLiteral("actionDate"));
}

std::optional<Decimal> MOLineItem::priceRate() const
{
    return optionalDecimalValue(QStringLiteral("priceRate"));
}

void MOLineItem::setPriceRate(const std::optional<Decimal> &value)
{
    setDecimalValue(value, QStringLiteral("priceRate"));
}

std::optional<int> MOLineItem::subtype() const
{
    return optionalIntValue(QStringLiteral("subtype"));
}

void MOLineItem::setSubtype(const std::optional<int> &value)
{
    setIntValue(value, QStringLiteral("subtype"));
}

MOEntry *MOLineItem::entry() const
{
    return relatedObject<MOEntry>(QStringLiteral("entry"));
}

void MOLineItem::setEntry(MOEntry *object)
{
    setRelatedObject(object, QStringLiteral("entry"));
}

MOTemplate *MOLineItem::lineItemTemplate() const
{
    return relatedObject<MOTemplate>(QStringLiteral("lineItemTemplate"));
}

void MOLineItem::setLineItemTemplate(MOTemplate *object)
{
    setRelatedObject(object, QStringLiteral("lineItemTemplate"));
}

MOItem *MOLineItem::item() const
{
    return relatedObject<MOItem>(QStringLiteral("item"));
}

void MOLineItem::setItem(MOItem *object)
{
    setRelatedObject(object, QStringLiteral("item"));
}

MOItemGroup *MOLineItem::itemGroup() const
{
    return relatedObject<MOItemGroup>(QStringLiteral("itemGroup"));
}

void MOLineItem::setItemGroup(MOItemGroup *object)
{
    setRelatedObject(object, QStringLiteral("itemGroup"));
}

MOUnit *MOLineItem::unit1() const
{
    return relatedObject<MOUnit>(QStringLiteral("unit1"));
}

void MOLineItem::setUnit1(MOUnit *object)
{
    setRelatedObject(object, QStringLiteral("unit1"));
}

MOUnit *MOLineItem::unit2() const
{
    return relatedObject<MOUnit>(QStringLiteral("unit2"));
}

void MOLineItem::setUnit2(MOUnit *object)
{
    setRelatedObject(object, QStringLiteral("unit2"));
}

MOUnit *MOLineItem::unit3() const
{
    return relatedObject<MOUnit>(QStringLiteral("unit3"));
}

void MOLineItem::setUnit3(MOUnit *object)
{
    setRelatedObject(object, QStringLiteral("unit3"));
}

MOStock *MOLineItem::stock() const
{
    return relatedObject<MOStock>(QStringLiteral("stock"));
}

void MOLineItem::setStock(MOStock *object)
{
    setRelatedObject(object, QStringLiteral("stock"));
}

QString MOLineItem::attributeContext() const
{
    return QStringLiteral("LineItem");
}
