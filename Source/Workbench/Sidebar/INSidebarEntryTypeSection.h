// The "DOCUMENTS" section: one node per document type shown in the sidebar, listing that type's
// documents; the nodes are dragged into the types' sidebar order. Main thread only.
#pragma once

#include "Workbench/Sidebar/INSidebarManagedSection.h"

class INSidebarEntryTypeSection : public INSidebarManagedSection
{
public:
    explicit INSidebarEntryTypeSection(ManagedObjectContext *context);
    std::unique_ptr<INSidebarItem> makeItemWithRepresentedObject(ManagedObject *object) override;
    void reloadChildren() override;
};
