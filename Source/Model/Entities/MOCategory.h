// A catalogue category of items. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOBase.h"

class MOItem;

class MOCategory : public MOBase
{
public:
    static constexpr const char *kEntityName = "Category";

    // Attributes
    QString title() const;
    void setTitle(const QString &value);
    int sidebarOrder() const;
    void setSidebarOrder(int value);

    // Relationships
    QList<MOItem *> items() const;
    void addToItems(MOItem *object);
    void removeFromItems(MOItem *object);
};
