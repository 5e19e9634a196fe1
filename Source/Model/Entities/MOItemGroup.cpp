#include "Model/Entities/MOItemGroup.h"

#include "Additions/ContextAdditions.h"
#include "Model/Derived/INComputedKeyTable.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Taxes/GroupRules.h"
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

MOItemGroup *MOItemGroup::insertItemGroupInManagedObjectContext(ManagedObjectContext &context)
{
    auto *group = context.insertNewObject<MOItemGroup>(QString::fromLatin1(kEntityName));
    if (!group)
        return nullptr;
    group->setTaxGroup(MOTaxGroup::defaultTaxGroupInManagedObjectContext(context));
    if (GroupRules::countOfEntity(context, QString::fromLatin1(kEntityName)) == 1)
        group->makeDefault();
    return group;
}

MOItemGroup *MOItemGroup::defaultItemGroupInManagedObjectContext(ManagedObjectContext &context)
{
    return dynamic_cast<MOItemGroup *>(GroupRules::defaultGroup(context, GroupRules::kDefaultItemGroup));
}

bool MOItemGroup::isDefault() const
{
    return GroupRules::isDefault(*this, GroupRules::kDefaultItemGroup);
}

void MOItemGroup::makeDefault()
{
    GroupRules::makeDefault(*this, GroupRules::kDefaultItemGroup);
}

bool MOItemGroup::isInUse() const
{
    return !items().isEmpty() || !lineItems().isEmpty();
}

QString MOItemGroup::localizedStatus() const
{
    return GroupRules::localizedStatus(isDefault(), isInUse());
}

bool MOItemGroup::canDelete(Error *error) const
{
    return GroupRules::canDelete(isInUse(), isDefault(), QStringLiteral("Item group is in use"),
                                 QStringLiteral("Can not delete default item group"), error);
}

const INComputedKeyTable *MOItemGroup::computedKeys() const
{
    static const INComputedKeyTable table = INComputedKeyTable()
                                                .add(QStringLiteral("isDefault"), &MOItemGroup::isDefault)
                                                .add(QStringLiteral("isInUse"), &MOItemGroup::isInUse,
                                                     { QStringLiteral("items"), QStringLiteral("lineItems") })
                                                .add(QStringLiteral("localizedStatus"), &MOItemGroup::localizedStatus,
                                                     { QStringLiteral("isDefault"), QStringLiteral("isInUse") });
    return &table;
}
