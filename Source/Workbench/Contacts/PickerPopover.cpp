/*
 * Shows a picker's view in a transient popover anchored to a view, gives the view back when the
 * popover closes, and lets the picker close it.
 */
#include "Workbench/Contacts/PickerPopover.h"

#include "ViewsAndControls/Popover/VQPopover.h"

#include <QPointer>
#include <QWidget>

namespace PickerPopover {

VQPopover *show(QObject *owner, QWidget *content, QWidget *anchor, std::function<void()> didClose)
{
    auto *popover = new VQPopover(anchor->window());
    popover->setBehavior(VQPopover::Behavior::Transient);
    popover->setContentWidget(content);
    // Guarded pointers: the close may come after the owner or the picker's view is gone, and
    // neither may then be touched.
    QPointer<QObject> alive(owner);
    QPointer<QWidget> view(content);
    QObject::connect(popover, &VQPopover::didClose, owner, [alive, view, popover, didClose = std::move(didClose)] {
        // The picker's view is not the popover's to delete.
        if (view)
            view->setParent(nullptr);
        // Deleted later, since the popover is still emitting didClose.
        popover->deleteLater();
        if (alive && didClose)
            didClose();
    });
    popover->showRelativeToSender(anchor);
    return popover;
}

void close(VQPopover *popover, const std::function<void()> &didClose)
{
    // Without a popover nothing would emit didClose, so the caller hears of the close here.
    if (popover)
        popover->performClose();
    else if (didClose)
        didClose();
}

} // namespace PickerPopover
