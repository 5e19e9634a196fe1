// Menus made of workbench actions: one entry per action, run through the workbench that shows the menu,
// and groups of actions appended each after a separator. Main thread only.
#pragma once

#include "Workbench/Actions/INWorkbenchAction.h"

class INWorkbench;
class QAction;
class QMenu;
class QObject;

namespace WorkbenchActionMenus {

// A new menu entry (a child of `parent`) titled with the action's title ("" without one), with its
// image and no shortcut; choosing it runs the action through the workbench's performActionFromMenuItem.
// The entry's data is the action.
QAction *menuItemWithAction(const INWorkbenchActionPtr &action, INWorkbench *workbench, QObject *parent);
// A new menu filled by populateWithActions.
QMenu *menuWithActions(const INWorkbenchActionGroups &groups, INWorkbench *workbench, QWidget *parent = nullptr);
// Appends, for each group in order, a separator and then one entry per action. Entries already in the
// menu stay.
void populateWithActions(QMenu *menu, const INWorkbenchActionGroups &groups, INWorkbench *workbench);
// The action an entry made here runs, or null.
INWorkbenchActionPtr actionOfMenuItem(const QAction *item);

} // namespace WorkbenchActionMenus
