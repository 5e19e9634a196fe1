// A group of items and lines that points at its tax group. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOBase.h"

class ManagedObjectContext;
class MOItem;
class MOLineItem;
class MOTaxGroup;

class MOItemGroup : public MOBase
{
public:
    static constexpr const char *kEntityName = "ItemGroup";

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
};
