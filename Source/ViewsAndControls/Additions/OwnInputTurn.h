// One turn of the main thread's event loop for work that holds the thread (a long import, a script):
// windows redraw and posted events run, but no timer fires (TimerHold) and user input reaches only what
// the caller admits, so that nothing else changes what the work reads or writes. Input that is not
// admitted is dropped, and a window asked to close stays open. Main thread only.
#pragma once

#include <functional>

class QEvent;
class QObject;

namespace OwnInputTurn {

// Whether `event`, a piece of user input or a close request, may reach `receiver`. It may also act on
// the event itself (Escape stopping the work) and drop it.
using Admits = std::function<bool(QObject *receiver, QEvent *event)>;

// Returns once the events waiting have run.
void run(const Admits &admits);

} // namespace OwnInputTurn
