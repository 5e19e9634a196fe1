// Holds back the main thread's timers while long work keeps the main thread and turns its event loop
// now and then (to redraw, to read its own Cancel). Whatever a timer does on the main thread may read or
// write the database: an automatic save in the middle of an import would store half of what must be all
// or nothing, a sync would send it to other devices, and a pane reading its objects would see the work
// half done. Holding every timer, not a known few, keeps it so for timers added later too.
//
// While a hold lives, no timer event reaches an object of the main thread; each timer that came due is
// delivered once when the last hold ends, on the next turn of the event loop. Queued calls and other
// posted events still run. Holds nest. Main thread only (isHolding on any thread).
#pragma once

class TimerHold
{
public:
    TimerHold();
    ~TimerHold();
    TimerHold(const TimerHold &) = delete;
    TimerHold &operator=(const TimerHold &) = delete;

    // Whether a hold lives: long work holds the main thread and the database. Any thread.
    static bool isHolding();
};
