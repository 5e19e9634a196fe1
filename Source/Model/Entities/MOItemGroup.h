// A group of items and lines that points at its tax group. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Taxes/MOTaxMatrixGroup.h"

class MOItem;
class MOLineItem;
class MOTaxGroup;

class MOItemGroup : public MOTaxMatrixGroup<MOItemGroup>
{
public:
    static constexpr const char *kEntityName = "ItemGroup";
    static const GroupRules::Kind kKind;

    // Attributes
    QString name() const;
    void setName(const QString &value);

    // Relationships
    MOTaxGroup *taxGroup() const;
    void setTaxGroup(MOTaxGroup *object);
    QList<MOItem *> items() const;
    void addToItems(MOItem *object);
    void removeFromItems(MOItem *object);
    QList<MOLineItem *> lineItems() const;
    void addToLineItems(MOLineItem *object);
    void removeFromLineItems(MOLineItem *object);

    // The group with exactly this name (the last fetched should there be several), or null. Names arrive
    // from outside (the HTTP interface), so "*" and "?" are plain characters here.
    static MOItemGroup *itemGroupForName(const QString &name, ManagedObjectContext &context);

    // A new item group taxed by the default tax group; the first item group of the context becomes the
    // default.
    static MOItemGroup *insertItemGroupInManagedObjectContext(ManagedObjectContext &context);
    // The default item group, or null.
    static MOItemGroup *defaultItemGroupInManagedObjectContext(ManagedObjectContext &context)
    {
        return defaultGroup(context);
    }

    // Items or document lines use it.
    bool isInUse() const;
};
