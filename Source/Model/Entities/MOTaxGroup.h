// The tax side of what is sold. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Taxes/MOTaxMatrixGroup.h"

class MOClientGroup;
class MOItemGroup;
class MOTaxRule;

class MOTaxGroup : public MOTaxMatrixGroup<MOTaxGroup>
{
public:
    static constexpr const char *kEntityName = "TaxGroup";
    static const GroupRules::Kind kKind;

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

    // A new tax group with a rule (taxing nothing yet) for every client group; the first tax group of
    // the context becomes the default.
    static MOTaxGroup *insertTaxGroupInManagedObjectContext(ManagedObjectContext &context);
    // The default tax group, or null.
    static MOTaxGroup *defaultTaxGroupInManagedObjectContext(ManagedObjectContext &context)
    {
        return defaultGroup(context);
    }

    // Item groups use it.
    bool isInUse() const;

    // This group's rule for the client group. A pair left without its rule (after a sync, say) gets one
    // now, taxing nothing until configured, and the repair is logged; should there be several rules, one
    // that is configured wins. Null only for a null client group or a group outside this context.
    MOTaxRule *taxRuleForClientGroup(MOClientGroup *clientGroup) const;
};
