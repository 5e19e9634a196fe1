// A catalogue category of items; one category is the database's default. Owned by its context; used on
// the context's thread.
#pragma once

#include "Model/Base/MOBase.h"

class ManagedObjectContext;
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

    // --- Rules ----------------------------------------------------------------------------------------
    // Yes: lets lists that mix categories with other objects tell them apart.
    bool isCategory() const { return true; }
    // Refused while the category has items.
    bool canDelete(Error *error) const override;
    // Whether this is the default category (asking makes the last category the default when there is none).
    bool isDefault() const;
    void makeDefault();

    // The category with exactly this title (the last fetched should there be several); a new one with the
    // title when there is none and `createIfAbsent` says so.
    static MOCategory *categoryForTitle(const QString &title, ManagedObjectContext &context, bool createIfAbsent);
    // The default category; without one, the last category becomes it. Null in a database without any.
    static MOCategory *defaultCategory(ManagedObjectContext &context);

    const INComputedKeyTable *computedKeys() const override;
};
