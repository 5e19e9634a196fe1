#include "Model/Entities/MOClientGroup.h"

#include "Additions/ContextAdditions.h"
#include "Model/Derived/INComputedKeyTable.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "Model/Taxes/GroupRules.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

QString MOClientGroup::name() const
{
    return stringValue(QStringLiteral("name"));
}

void MOClientGroup::setName(const QString &value)
{
    setStringValue(value, QStringLiteral("name"));
}

QList<MOTaxRule *> MOClientGroup::taxRules() const
{
    return relatedObjects<MOTaxRule>(QStringLiteral("taxRules"));
}

void MOClientGroup::addToTaxRules(MOTaxRule *object)
{
    addObject(QStringLiteral("taxRules"), object);
}

void MOClientGroup::removeFromTaxRules(MOTaxRule *object)
{
    removeObject(QStringLiteral("taxRules"), object);
}

QList<MOClient *> MOClientGroup::clients() const
{
    return relatedObjects<MOClient>(QStringLiteral("clients"));
}

void MOClientGroup::addToClients(MOClient *object)
{
    addObject(QStringLiteral("clients"), object);
}

void MOClientGroup::removeFromClients(MOClient *object)
{
    removeObject(QStringLiteral("clients"), object);
}

QList<MOEntry *> MOClientGroup::entries() const
{
    return relatedObjects<MOEntry>(QStringLiteral("entries"));
}

void MOClientGroup::addToEntries(MOEntry *object)
{
    addObject(QStringLiteral("entries"), object);
}

void MOClientGroup::removeFromEntries(MOEntry *object)
{
    removeObject(QStringLiteral("entries"), object);
}

MOClientGroup *MOClientGroup::insertClientGroupInManagedObjectContext(ManagedObjectContext &context)
{
    auto *group = context.insertNewObject<MOClientGroup>(QString::fromLatin1(kEntityName));
    if (!group)
        return nullptr;
    const QList<MOTaxGroup *> taxGroups = ContextAdditions::fetchObjectsForEntityName<MOTaxGroup>(
        context, QString::fromLatin1(MOTaxGroup::kEntityName));
    for (MOTaxGroup *taxGroup : taxGroups) {
        auto *rule = context.insertNewObject<MOTaxRule>(QString::fromLatin1(MOTaxRule::kEntityName));
        rule->setTaxGroup(taxGroup);
        rule->setClientGroup(group);
    }
    if (GroupRules::countOfEntity(context, QString::fromLatin1(kEntityName)) == 1)
        group->makeDefault();
    return group;
}

MOClientGroup *MOClientGroup::defaultClientGroupInManagedObjectContext(ManagedObjectContext &context)
{
    return dynamic_cast<MOClientGroup *>(GroupRules::defaultGroup(context, GroupRules::kDefaultClientGroup));
}

bool MOClientGroup::isDefault() const
{
    return GroupRules::isDefault(*this, GroupRules::kDefaultClientGroup);
}

void MOClientGroup::makeDefault()
{
    GroupRules::makeDefault(*this, GroupRules::kDefaultClientGroup);
}

bool MOClientGroup::isInUse() const
{
    return !clients().isEmpty() || !entries().isEmpty();
}

QString MOClientGroup::localizedStatus() const
{
    return GroupRules::localizedStatus(isDefault(), isInUse());
}

bool MOClientGroup::canDelete(Error *error) const
{
    return GroupRules::canDelete(isInUse(), isDefault(), QStringLiteral("Client group is in use"),
                                 QStringLiteral("Can not delete default client group"), error);
}

const INComputedKeyTable *MOClientGroup::computedKeys() const
{
    static const INComputedKeyTable table = INComputedKeyTable()
                                                .add(QStringLiteral("isDefault"), &MOClientGroup::isDefault)
                                                .add(QStringLiteral("isInUse"), &MOClientGroup::isInUse,
                                                     { QStringLiteral("clients"), QStringLiteral("entries") })
                                                .add(QStringLiteral("localizedStatus"), &MOClientGroup::localizedStatus,
                                                     { QStringLiteral("isDefault"), QStringLiteral("isInUse") });
    return &table;
}
