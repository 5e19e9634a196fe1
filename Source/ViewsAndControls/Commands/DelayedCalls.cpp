#include "ViewsAndControls/Commands/DelayedCalls.h"

#include <QTimer>

DelayedCalls::DelayedCalls(QObject *parent)
    : QObject(parent)
{ }

DelayedCalls::~DelayedCalls()
{
    cancelAll();
}

void DelayedCalls::schedule(const QString &key, int milliseconds, std::function<void()> call)
{
    cancel(key);
    auto *timer = new QTimer(this);
    timer->setSingleShot(true);
    connect(timer, &QTimer::timeout, this, [this, key, timer, call = std::move(call)] {
        m_timers.remove(key);
        timer->deleteLater();
        call();
    });
    m_timers.insert(key, timer);
    timer->start(milliseconds);
}

// A cancelled call goes at once, with what it holds (objects of a context that is about to go): a timer
// still listed is never the one running, which leaves the list before its call.
void DelayedCalls::cancel(const QString &key)
{
    delete m_timers.take(key);
}

void DelayedCalls::cancelAll()
{
    const QList<QTimer *> timers = m_timers.values();
    m_timers.clear();
    qDeleteAll(timers);
}
