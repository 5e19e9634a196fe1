// Small operations on menus and their actions: a block as an action's handler, and the check mark of
// the entry that stands for an object (the current choice of a sort or filter pop-up). Main thread only.
#pragma once

#include <QVariant>

#include <functional>

class QAction;
class QMenu;

namespace MenuAdditions {

// Runs `block` with the action when it is triggered, in place of a block set before; null removes it.
void setBlockAction(QAction *action, std::function<void(QAction *)> block);
bool hasBlockAction(const QAction *action);

// Checks (or unchecks) the entry whose data is `object`; with a null object, the entry at index 1 (the
// first below a pull-down's title entry) when the menu has two entries or more. No such entry: nothing.
void setStateForActionWithRepresentedObject(QMenu *menu, bool checked, const QVariant &object);

} // namespace MenuAdditions
