// What the pickers share about their popover: the picker's view shown in a transient popover below a
// view, kept when the popover goes (the picker owns its view and shows it again), and the close reported
// once; and closing it from the picker, as a click outside does. Main thread only.
#pragma once

#include <QObject>

#include <functional>

class QWidget;
class VQPopover;

namespace PickerPopover {

// Shows `content` in a new transient popover below `anchor`. Once it has closed, `content` is taken out
// of it, the popover is deleted later and `didClose` runs, unless `owner` is gone by then.
VQPopover *show(QObject *owner, QWidget *content, QWidget *anchor, std::function<void()> didClose);
// Asks the popover to close; without one, runs `didClose` at once.
void close(VQPopover *popover, const std::function<void()> &didClose);

} // namespace PickerPopover
