#include "Model/Entities/MOTaxGroup.h"

#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOTaxRule.h"

QString MOTaxGroup::name() const
{
    return stringValue(QStringLiteral("name"));
}

void MOTaxGroup::setName(const QString &value)
{
    setStringValue(value, QStringLiteral("name"));
}

QString MOTaxGroup::shortName() const
{
    return stringValue(QStringLiteral("shortName"));
}

void MOTaxGroup::setShortName(const QString &value)
{
    setStringValue(value, QStringLiteral("shortName"));
}

QList<MOTaxRule *> MOTaxGroup::taxRules() const
{
    return relatedObjects<MOTaxRule>(QStringLiteral("taxRules"));
}

void MOTaxGroup::addToTaxRules(MOTaxRule *object)
{
    addObject(QStringLiteral("taxRules"), object);
}

void MOTaxGroup::removeFromTaxRules(MOTaxRule *object)
{
    removeObject(QStringLiteral("taxRules"), object);
}

QList<MOItemGroup *> MOTaxGroup::itemGroups() const
{
    return relatedObjects<MOItemGroup>(QStringLiteral("itemGroups"));
}

void MOTaxGroup::addToItemGroups(MOItemGroup *object)
{
    addObject(QStringLiteral("itemGroups"), object);
}

void MOTaxGroup::removeFromItemGroups(MOItemGroup *object)
{
    removeObject(QStringLiteral("itemGroups"), object);
}
