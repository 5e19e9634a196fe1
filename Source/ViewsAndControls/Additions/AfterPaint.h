// A call for after a window has drawn what it has pending and the event loop has rested a moment: work
// that would hold the window for long (the details a pane makes after its list) lets the window show
// what came before and answer input first. The window's paint comes from its own update request, a
// posted event of low priority that runs behind other posted calls, so the call waits for that request,
// not for a number of passes of the event loop. Main thread only.
#pragma once

#include <functional>

class QObject;
class QWidget;

namespace AfterPaint {

// How long the event loop rests after the paint before `call`: the screen shows the frame, and input
// that came meanwhile is answered. A rest cut short by other work (a background answer taken in) starts
// again, for a quarter of a second at most.
constexpr int kRestMilliseconds = 16;

// Runs `call` once the window of `widget` has handled its next update request (drawing what was pending
// in it) and then rested, unless `context` or the window is gone by then. A window that is not shown
// has nothing to draw: the call comes on a later pass. On a platform that puts no window on a screen
// (offscreen, as in tests) the call comes on the pass after the request, without the rest.
void post(QWidget *widget, QObject *context, std::function<void()> call);

} // namespace AfterPaint
