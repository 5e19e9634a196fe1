// Long work run on a thread of its own while the main thread waits for it and keeps redrawing: the main
// thread's event loop turns for everything but user input, and its timers are held (TimerHold), so that
// nothing scheduled there (an automatic save, a sync) reads or writes what the work reads meanwhile. The
// work must not touch objects of the main thread. An exception the work throws is thrown again here.
// Called on the main thread; without an application, or on another thread, the work runs in place.
#pragma once

#include <functional>

namespace OffMainThread {

void run(const std::function<void()> &work);

} // namespace OffMainThread
