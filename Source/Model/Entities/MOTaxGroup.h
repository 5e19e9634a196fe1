// The tax side of what is sold. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOBase.h"

class MOItemGroup;
class MOTaxRule;

class MOTaxGroup : public MOBase
{
public:
    static constexpr const char *kEntityName = "TaxGroup";

    // Attributes
    QString name() const;
    void setName(const QString &value);
    QString shortName() const;
    void setShortName(const QString &value);

    // Relationships
    QList<MOTaxRule *> taxRules() const;
    void addToTaxRules(MOTaxRule *object);
    void removeFromTaxRules(MOTaxRule *object);
    QList<MOItemGroup *> itemGroups() const;
    void addToItemGroups(MOItemGroup *object);
    void removeFromItemGroups(MOItemGroup *object);
};
