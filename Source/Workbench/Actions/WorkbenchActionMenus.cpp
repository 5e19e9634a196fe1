/*
 * Builds QMenu entries that carry their workbench action as item data. When an entry is triggered,
 * it hands itself to the workbench's performActionFromMenuItem; the action can be read back from
 * the entry with actionOfMenuItem. Each group is appended after a separator.
 */
#include "Workbench/Actions/WorkbenchActionMenus.h"

#include "Workbench/Workbench/INWorkbench.h"

#include <QAction>
#include <QMenu>
#include <QPointer>

namespace WorkbenchActionMenus {

QAction *menuItemWithAction(const INWorkbenchActionPtr &action, INWorkbench *workbench, QObject *parent)
{
    auto *item = new QAction(parent);
    // A null action still gives an entry, with empty text and no icon; its data then holds a null
    // pointer, which actionOfMenuItem returns.
    item->setText(action ? action->title() : QString());
    if (action)
        item->setIcon(action->image());
    item->setData(QVariant::fromValue(action));
    // The workbench is watched through a QPointer, so an entry triggered after the workbench is
    // destroyed does nothing.
    QPointer<INWorkbench> target(workbench);
    QObject::connect(item, &QAction::triggered, item, [item, target] {
        if (target)
            target->performActionFromMenuItem(item);
    });
    return item;
}

QMenu *menuWithActions(const INWorkbenchActionGroups &groups, INWorkbench *workbench, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    populateWithActions(menu, groups, workbench);
    return menu;
}

void populateWithActions(QMenu *menu, const INWorkbenchActionGroups &groups, INWorkbench *workbench)
{
    for (const QList<INWorkbenchActionPtr> &group : groups) {
        menu->addSeparator();
        for (const INWorkbenchActionPtr &action : group)
            menu->addAction(menuItemWithAction(action, workbench, menu));
    }
}

INWorkbenchActionPtr actionOfMenuItem(const QAction *item)
{
    return item ? item->data().value<INWorkbenchActionPtr>() : nullptr;
}

} // namespace WorkbenchActionMenus
