/*
 * Builds the inventory section's nodes: the managed base lists the context's category objects, and
 * each becomes a category item that opens the catalogue list filtered to that category and takes
 * drops of items.
 */
#include "Workbench/Sidebar/INSidebarCatalogSection.h"

#include "Model/Entities/MOCategory.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Workbench/Sidebar/INSidebarCategoryItem.h"

INSidebarCatalogSection::INSidebarCatalogSection(ManagedObjectContext *context)
    : INSidebarManagedSection({}, QString::fromLatin1(MOCategory::kEntityName), context)
{
}

std::unique_ptr<INSidebarItem> INSidebarCatalogSection::makeItemWithRepresentedObject(ManagedObject *object)
{
    auto item = std::make_unique<INSidebarCategoryItem>(managedObjectContext());
    item->setImage(QStringLiteral("product_small"));
    // The category object fills the %@ placeholder, so the pane lists the items whose category
    // relation is this very object.
    item->setPredicate(Predicate::parse(QStringLiteral("category == %@"), { KeyValue::fromObject(object) }));
    item->setAllowsDeletion(true);
    item->setReordersByDragging(true);
    item->setAllowsEditingTitle(true);
    return item;
}
