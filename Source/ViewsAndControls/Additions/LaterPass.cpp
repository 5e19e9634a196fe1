/*
 * Posts a queued call whose only job is to queue `call` again on `context`, so `call` runs one
 * event-loop pass later.
 */
#include "ViewsAndControls/Additions/LaterPass.h"

#include <QMetaObject>
#include <QObject>

namespace LaterPass {

void post(QObject *context, std::function<void()> call)
{
    QMetaObject::invokeMethod(
        context,
        [context, call = std::move(call)]() mutable { QMetaObject::invokeMethod(context, std::move(call), Qt::QueuedConnection); },
        Qt::QueuedConnection);
}

} // namespace LaterPass
