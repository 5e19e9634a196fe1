/*
 * Builds the documents section: the managed base fetches the entry types that are not attachable
 * and are flagged to show in the sidebar, each becomes a node opening the entry list filtered to
 * that type, and every reload refreshes the node titles from the types' labels.
 */
#include "Workbench/Sidebar/INSidebarEntryTypeSection.h"

#include "Model/Entities/MOEntryType.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Workbench/Workbench/INWorkbench.h"

INSidebarEntryTypeSection::INSidebarEntryTypeSection(ManagedObjectContext *context)
    : INSidebarManagedSection({}, QString::fromLatin1(MOEntryType::kEntityName), context)
{
    setFetchPredicate(Predicate::parse(QStringLiteral("isAttachable == NO AND showsInSidebar == YES")));
}

std::unique_ptr<INSidebarItem> INSidebarEntryTypeSection::makeItemWithRepresentedObject(ManagedObject *object)
{
    auto item = std::make_unique<INSidebarItem>(QString::fromLatin1(INWorkbench::kEntryControllerKey));
    item->setImage(QStringLiteral("archives"));
    item->setPredicate(Predicate::parse(QStringLiteral("entryType == %@"), { KeyValue::fromObject(object) }));
    item->setReordersByDragging(true);
    return item;
}

void INSidebarEntryTypeSection::reloadChildren()
{
    INSidebarManagedSection::reloadChildren();
    // A type renamed elsewhere shows its new label.
    for (INSidebarItem *child : children()) {
        const QString label = KeyValue::valueForKey(child->representedObject(), QStringLiteral("label")).toString();
        // setTitle tells the outline's observer, so only titles that differ are set, sparing a
        // change notice per node on every reload.
        if (child->title() != label)
            child->setTitle(label);
    }
}
