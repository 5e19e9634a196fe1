// A call for a later pass of the main thread's event loop, behind what is queued now (a window's paint,
// input): posted from a call that was itself posted, so that it does not run in the same pass as what
// was posted before it. A zero timer would wait until the loop has nothing else to do.
#pragma once

#include <functional>

class QObject;

namespace LaterPass {

// Runs `call` on a later pass, unless `context` is gone by then.
void post(QObject *context, std::function<void()> call);

} // namespace LaterPass
