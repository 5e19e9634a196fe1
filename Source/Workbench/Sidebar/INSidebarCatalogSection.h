// "INVENTORY": one node per catalogue category, listing its items; items dropped on a node move into
// that category. Nodes can be renamed in place, dragged into order and deleted. Main thread only.
#pragma once

#include "Workbench/Sidebar/INSidebarManagedSection.h"

class INSidebarCatalogSection : public INSidebarManagedSection
{
public:
    explicit INSidebarCatalogSection(ManagedObjectContext *context);
    std::unique_ptr<INSidebarItem> makeItemWithRepresentedObject(ManagedObject *object) override;
};
