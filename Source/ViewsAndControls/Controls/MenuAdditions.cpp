/*
 * Attaches a callback to a menu action through a named child object, and sets the checked state of
 * the entry whose data matches a given value.
 */
#include "ViewsAndControls/Controls/MenuAdditions.h"

#include "Platform/KeyValue/ValueComparison.h"

#include <QAction>
#include <QMenu>

namespace MenuAdditions {

namespace {
const QString kBlockHolderName = QStringLiteral("ambrel_blockAction");
} // namespace

void setBlockAction(QAction *action, std::function<void(QAction *)> block)
{
    // The block's connection lives on a child of the action, so replacing the child replaces the block.
    delete action->findChild<QObject *>(kBlockHolderName, Qt::FindDirectChildrenOnly);
    // An empty block only removes the previous one.
    if (!block)
        return;
    auto *holder = new QObject(action);
    holder->setObjectName(kBlockHolderName);
    // The connection belongs to the holder, so deleting the holder disconnects the block.
    QObject::connect(action, &QAction::triggered, holder, [action, block = std::move(block)] { block(action); });
}

bool hasBlockAction(const QAction *action)
{
    return action->findChild<QObject *>(kBlockHolderName, Qt::FindDirectChildrenOnly) != nullptr;
}

void setStateForActionWithRepresentedObject(QMenu *menu, bool checked, const QVariant &object)
{
    const QList<QAction *> actions = menu->actions();
    QAction *target = nullptr;
    // A nil object marks the second action, at index 1, instead of matching by data; with fewer
    // than two actions nothing changes.
    if (ValueComparison::isNil(object)) {
        if (actions.size() >= 2)
            target = actions.at(1);
    } else {
        for (QAction *action : actions) {
            // The first entry whose data matches is marked; any later match is left alone.
            if (!action->isSeparator() && ValueComparison::isEqual(action->data(), object)) {
                target = action;
                break;
            }
        }
    }
    if (!target)
        return;
    // The entry is made checkable so that setChecked takes effect.
    target->setCheckable(true);
    target->setChecked(checked);
}

} // namespace MenuAdditions
