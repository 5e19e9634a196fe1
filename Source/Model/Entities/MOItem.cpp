#include "Model/Entities/MOItem.h"

#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPriceRule.h"
#include "Model/Entities/MOStock.h"
#include "Model/Entities/MOUnit.h"

QString MOItem::nr() const
{
    return stringValue(QStringLiteral("nr"));
}

void MOItem::setNr(const QString &value)
{
    setStringValue(value, QStringLiteral("nr"));
}

std::optional<int> MOItem::counterValue() const
{
    return optionalIntValue(QStringLiteral("counterValue"));
}

void MOItem::setCounterValue(const std::optional<int> &value)
{
    setIntValue(value, QStringLiteral("counterValue"));
}

QString MOItem::title() const
{
    return stringValue(QStringLiteral("title"));
}

void MOItem::setTitle(const QString &value)
{
    setStringValue(value, QStringLiteral("title"));
}

QString MOItem::desc() const
{
    return stringValue(QStringLiteral("desc"));
}

void MOItem::setDesc(const QString &value)
{
    setStringValue(value, QStringLiteral("desc"));
}

QString MOItem::comments() const
{
    return stringValue(QStringLiteral("comments"));
}

void MOItem::setComments(const QString &value)
{
    setStringValue(value, QStringLiteral("comments"));
}

std::optional<Decimal> MOItem::price() const
{
    return optionalDecimalValue(QStringLiteral("price"));
}

void MOItem::setPrice(const std::optional<Decimal> &value)
{
    setDecimalValue(value, QStringLiteral("price"));
}

std::optional<Decimal> MOItem::costPrice() const
{
    return optionalDecimalValue(QStringLiteral("costPrice"));
}

void MOItem::setCostPrice(const std::optional<Decimal> &value)
{
    setDecimalValue(value, QStringLiteral("costPrice"));
}

int MOItem::labelColorIndex() const
{
    return intValue(QStringLiteral("labelColorIndex"));
}

void MOItem::setLabelColorIndex(int value)
{
    setIntValue(value, QStringLiteral("labelColorIndex"));
}

MOCategory *MOItem::category() const
{
    return relatedObject<MOCategory>(QStringLiteral("category"));
}

void MOItem::setCategory(MOCategory *object)
{
    setRelatedObject(object, QStringLiteral("category"));
}

MOUnit *MOItem::unit() const
{
    return relatedObject<MOUnit>(QStringLiteral("unit"));
}

void MOItem::setUnit(MOUnit *object)
{
    setRelatedObject(object, QStringLiteral("unit"));
}

MOItemGroup *MOItem::itemGroup() const
{
    return relatedObject<MOItemGroup>(QStringLiteral("itemGroup"));
}

void MOItem::setItemGroup(MOItemGroup *object)
{
    setRelatedObject(object, QStringLiteral("itemGroup"));
}

MOCurrency *MOItem::currency() const
{
    return relatedObject<MOCurrency>(QStringLiteral("currency"));
}

void MOItem::setCurrency(MOCurrency *object)
{
    setRelatedObject(object, QStringLiteral("currency"));
}

QList<MOPriceRule *> MOItem::priceRules() const
{
    return relatedObjects<MOPriceRule>(QStringLiteral("priceRules"));
}

void MOItem::addToPriceRules(MOPriceRule *object)
{
    addObject(QStringLiteral("priceRules"), object);
}

void MOItem::removeFromPriceRules(MOPriceRule *object)
{
    removeObject(QStringLiteral("priceRules"), object);
}

QList<MOStock *> MOItem::stocks() const
{
    return relatedObjects<MOStock>(QStringLiteral("stocks"));
}

void MOItem::addToStocks(MOStock *object)
{
    addObject(QStringLiteral("stocks"), object);
}

void MOItem::removeFromStocks(MOStock *object)
{
    removeObject(QStringLiteral("stocks"), object);
}

QList<MOLineItem *> MOItem::lineItems() const
{
    return relatedObjects<MOLineItem>(QStringLiteral("lineItems"));
}

void MOItem::addToLineItems(MOLineItem *object)
{
    addObject(QStringLiteral("lineItems"), object);
}

void MOItem::removeFromLineItems(MOLineItem *object)
{
    removeObject(QStringLiteral("lineItems"), object);
}
