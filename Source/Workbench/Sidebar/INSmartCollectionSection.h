// "SMART FOLDERS" and "SMART CATALOG": one node per smart collection of the section's target entity
// shown in the sidebar, titled and filtered by the collection as it changes; nodes can be renamed in
// place, dragged into order and deleted. Main thread only.
#pragma once

#include "Workbench/Sidebar/INSidebarManagedSection.h"

class INSmartCollectionSection : public INSidebarManagedSection
{
public:
    INSmartCollectionSection(const QString &contentControllerKey, const QString &targetEntityName,
                             ManagedObjectContext *context);
    const QString &targetEntityName() const { return m_targetEntityName; }
    std::unique_ptr<INSidebarItem> makeItemWithRepresentedObject(ManagedObject *object) override;

private:
    QString m_targetEntityName;
};
