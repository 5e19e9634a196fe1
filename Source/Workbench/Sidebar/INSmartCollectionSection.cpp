/*
 * Makes the sidebar section listing the smart collections shown in the sidebar for one target
 * entity; each node can be renamed, reordered by dragging and deleted, and follows its
 * collection's predicate.
 */
#include "Workbench/Sidebar/INSmartCollectionSection.h"

#include "Model/Entities/MOSmartCollection.h"
#include "Workbench/Sidebar/INSidebarManagedItem.h"

// The section fetches smart collections, not the target entity; the target name only narrows which
// collections it fetches.
INSmartCollectionSection::INSmartCollectionSection(const QString &contentControllerKey,
                                                   const QString &targetEntityName, ManagedObjectContext *context)
    : INSidebarManagedSection(contentControllerKey, QString::fromLatin1(MOSmartCollection::kEntityName), context)
    , m_targetEntityName(targetEntityName)
{
    // Compared exactly: a target name is a plain entity name, never a pattern.
    setFetchPredicate(Predicate::parse(QStringLiteral("targetEntityName == %@ and showsInSidebar == YES"),
                                       { targetEntityName }));
}

std::unique_ptr<INSidebarItem> INSmartCollectionSection::makeItemWithRepresentedObject(ManagedObject *object)
{
    // Every node is made alike whatever its collection: nothing here reads the object.
    Q_UNUSED(object);
    auto item = std::make_unique<INSidebarManagedItem>(contentControllerKey());
    item->setImage(QStringLiteral("NSFolderSmart"));
    item->setFollowsPredicate(true);
    item->setAllowsDeletion(true);
    item->setReordersByDragging(true);
    item->setAllowsEditingTitle(true);
    return item;
}
