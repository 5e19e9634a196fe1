/*
 * Stores a template's name and line items through the base object's keyed string and relationship
 * accessors, and offers the lines sorted by their order as a computed key derived from the
 * lineItems relationship and each line's order.
 */
#include "Model/Entities/MOTemplate.h"

#include "Model/Derived/INComputedKeyTable.h"
#include "Model/Entities/MOLineItem.h"

QString MOTemplate::name() const
{
    return stringValue(QStringLiteral("name"));
}

void MOTemplate::setName(const QString &value)
{
    setStringValue(value, QStringLiteral("name"));
}

QList<MOLineItem *> MOTemplate::lineItems() const
{
    return relatedObjects<MOLineItem>(QStringLiteral("lineItems"));
}

void MOTemplate::addToLineItems(MOLineItem *object)
{
    addObject(QStringLiteral("lineItems"), object);
}

void MOTemplate::removeFromLineItems(MOLineItem *object)
{
    removeObject(QStringLiteral("lineItems"), object);
}

QList<MOLineItem *> MOTemplate::orderedLineItems() const
{
    return MOLineItem::sortedByOrder(lineItems());
}

const INComputedKeyTable *MOTemplate::computedKeys() const
{
    // Built once on the first call and shared by every template; the dependency list names both
    // the relationship and the order of each member line, since either changes the sorted result.
    static const INComputedKeyTable table = [] {
        INComputedKeyTable keys;
        keys.add(QStringLiteral("orderedLineItems"), &MOTemplate::orderedLineItems,
                 { QStringLiteral("lineItems"), QStringLiteral("lineItems.order") });
        return keys;
    }();
    return &table;
}
