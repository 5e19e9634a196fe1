/*
 * Lets a category node take drops of catalogue items. The check and the drop read the dropped data
 * through the same pasteboard helper, restricted to the item entity, so a drop accepted by
 * validateDrop finds the same items in acceptDrop, which then points each item's category at the
 * node's represented category.
 */
#include "Workbench/Sidebar/INSidebarCategoryItem.h"

#include "Additions/ContextAdditions.h"
#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOItem.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

namespace {
// Passed to the base as the content-controller key: the pane the node opens.
const QString kCatalogItemKey = QStringLiteral("INWorkbenchCatalogController");
} // namespace

INSidebarCategoryItem::INSidebarCategoryItem(ManagedObjectContext *context)
    : INSidebarManagedItem(kCatalogItemKey)
    , m_context(context)
{
}

Qt::DropAction INSidebarCategoryItem::validateDrop(const QMimeData &data) const
{
    // The context is held through a QPointer, which turns null once the context is destroyed;
    // drops are then refused.
    if (!m_context)
        return Qt::IgnoreAction;
    const QList<ManagedObject *> items = ContextAdditions::managedObjectsFromPasteboard(
        *m_context, data, { QString::fromLatin1(MOItem::kEntityName) });
    return items.isEmpty() ? Qt::IgnoreAction : Qt::MoveAction;
}

bool INSidebarCategoryItem::acceptDrop(const QMimeData &data)
{
    // A node whose represented object is absent or not a category refuses the drop.
    auto *category = dynamic_cast<MOCategory *>(KeyValue::object(representedObject()));
    if (!m_context || !category)
        return false;
    const QList<ManagedObject *> items = ContextAdditions::managedObjectsFromPasteboard(
        *m_context, data, { QString::fromLatin1(MOItem::kEntityName) });
    if (items.isEmpty())
        return false;
    for (ManagedObject *item : items)
        item->setValueForKey(KeyValue::fromObject(category), QStringLiteral("category"));
    return true;
}
