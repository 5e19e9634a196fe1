/*
 * The name and the relationships to the tax group, items and lines are stored under their keys
 * through the base class's storage. Lookup by exact name, creation and the default group all go
 * through the generic group rules of the tax-matrix base, and kKind supplies this entity's values
 * to them.
 */
#include "Model/Entities/MOItemGroup.h"

#include "Additions/ContextAdditions.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

QString MOItemGroup::name() const
{
    return stringValue(QStringLiteral("name"));
}

void MOItemGroup::setName(const QString &value)
{
    setStringValue(value, QStringLiteral("name"));
}

MOTaxGroup *MOItemGroup::taxGroup() const
{
    return relatedObject<MOTaxGroup>(QStringLiteral("taxGroup"));
}

void MOItemGroup::setTaxGroup(MOTaxGroup *object)
{
    setRelatedObject(object, QStringLiteral("taxGroup"));
}

QList<MOItem *> MOItemGroup::items() const
{
    return relatedObjects<MOItem>(QStringLiteral("items"));
}

void MOItemGroup::addToItems(MOItem *object)
{
    addObject(QStringLiteral("items"), object);
}

void MOItemGroup::removeFromItems(MOItem *object)
{
    removeObject(QStringLiteral("items"), object);
}

QList<MOLineItem *> MOItemGroup::lineItems() const
{
    return relatedObjects<MOLineItem>(QStringLiteral("lineItems"));
}

void MOItemGroup::addToLineItems(MOLineItem *object)
{
    addObject(QStringLiteral("lineItems"), object);
}

void MOItemGroup::removeFromLineItems(MOLineItem *object)
{
    removeObject(QStringLiteral("lineItems"), object);
}

MOItemGroup *MOItemGroup::itemGroupForName(const QString &name, ManagedObjectContext &context)
{
    return ContextAdditions::lastObjectWithValue<MOItemGroup>(context, QStringLiteral("name"), name);
}

// kKind hands the group base its default-group key, its two refusal texts and the relationships
// "items" and "lineItems", which are the same two that isInUse checks.
const GroupRules::Kind MOItemGroup::kKind { GroupRules::kDefaultItemGroup,
                                            QStringLiteral("Item group is in use"),
                                            QStringLiteral("Can not delete default item group"),
                                            { QStringLiteral("items"), QStringLiteral("lineItems") } };

MOItemGroup *MOItemGroup::insertItemGroupInManagedObjectContext(ManagedObjectContext &context)
{
    // The lambda runs on the newly inserted group and sets its tax group to the context's default
    // tax group, which may be null.
    return insertGroup(context, [&context](MOItemGroup &group) {
        group.setTaxGroup(MOTaxGroup::defaultTaxGroupInManagedObjectContext(context));
    });
}

bool MOItemGroup::isInUse() const
{
    // The group counts as in use if either relationship holds at least one object.
    return !items().isEmpty() || !lineItems().isEmpty();
}
