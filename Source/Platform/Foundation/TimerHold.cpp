#include "Platform/Foundation/TimerHold.h"

#include "Platform/Core/Assert.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>

#include <algorithm>
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace {

// Drops timer events and remembers which timers came due. Lives on the main thread.
class TimerFilter : public QObject
{
public:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Timer)
            return false;
        const int timerId = static_cast<QTimerEvent *>(event)->timerId();
        const auto same = [watched, timerId](const HeldTimer &held) {
            return held.object == watched && held.timerId == timerId;
        };
        // A timer of interval 0 comes due at every turn: it is remembered once.
        auto held = std::find_if(m_held.begin(), m_held.end(), same);
        if (held == m_held.end())
            held = m_held.insert(m_held.end(), {QPointer<QObject>(watched), timerId});
        // Left with the event dispatcher, a QTimer of interval 0 would wake the waiting loop at every turn
        // and keep a core busy for the whole hold: it leaves the dispatcher until the hold ends.
        auto *timer = qobject_cast<QTimer *>(watched);
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread());
        if (timer && dispatcher && timer->interval() == 0 && timer->timerId() == timerId)
            held->parked = dispatcher->unregisterTimer(timerId) || held->parked;
        return true;
    }

    // Posts one timer event for each held timer that still runs; the timers' own next firing stays as
    // the event dispatcher scheduled it, a parked timer goes back to the dispatcher as it was.
    void deliverHeld()
    {
        QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance(thread());
        for (const HeldTimer &held : std::as_const(m_held)) {
            if (!held.object || !dispatcher)
                continue;
            const QList<QAbstractEventDispatcher::TimerInfo> running = dispatcher->registeredTimers(held.object);
            bool stillRuns = std::any_of(running.begin(), running.end(), [&held](const auto &info) {
                return info.timerId == held.timerId;
            });
            // A parked timer stopped meanwhile has given up its id; one still running has kept it.
            auto *timer = qobject_cast<QTimer *>(held.object.data());
            if (!stillRuns && held.parked && timer && timer->timerId() == held.timerId) {
                dispatcher->registerTimer(held.timerId, timer->interval(), timer->timerType(), timer);
                stillRuns = true;
            }
            if (stillRuns)
                QCoreApplication::postEvent(held.object, new QTimerEvent(held.timerId));
        }
        m_held.clear();
    }

private:
    struct HeldTimer
    {
        QPointer<QObject> object;
        int timerId = 0;
        bool parked = false; // taken out of the event dispatcher while held
    };
    std::vector<HeldTimer> m_held;
};

// Changed on the main thread only; read from any thread.
std::atomic<int> s_holds = 0;
std::unique_ptr<TimerFilter> s_filter;

} // namespace

TimerHold::TimerHold()
{
    QCoreApplication *application = QCoreApplication::instance();
    AMBREL_ASSERT(application && QThread::currentThread() == application->thread(),
                  "Timers are held on the main thread only");
    if (s_holds++ > 0)
        return;
    s_filter = std::make_unique<TimerFilter>();
    application->installEventFilter(s_filter.get());
}

TimerHold::~TimerHold()
{
    if (--s_holds > 0)
        return;
    std::unique_ptr<TimerFilter> filter = std::move(s_filter);
    if (QCoreApplication *application = QCoreApplication::instance())
        application->removeEventFilter(filter.get());
    filter->deliverHeld();
}

bool TimerHold::isHolding()
{
    return s_holds > 0;
}
