// A catalogue category in the sidebar: catalogue items dropped on it (their object-ID URLs) move into
// the category. Main thread only.
#pragma once

#include "Workbench/Sidebar/INSidebarManagedItem.h"

class ManagedObjectContext;

class INSidebarCategoryItem : public INSidebarManagedItem
{
public:
    explicit INSidebarCategoryItem(ManagedObjectContext *context);

    // A move when the data names at least one stored catalogue item of this context, else none.
    Qt::DropAction validateDrop(const QMimeData &data) const override;
    // Puts every dropped item into this category; false when the data names none.
    bool acceptDrop(const QMimeData &data) override;

private:
    QPointer<ManagedObjectContext> m_context;
};
