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

void DelayedCalls::cancel(const QString &key)
{
    if (QTimer *timer = m_timers.take(key)) {
        timer->stop();
        timer->deleteLater();
    }
}

void DelayedCalls::cancelAll()
{
    for (QTimer *timer : std::as_const(m_timers)) {
        timer->stop();
        timer->deleteLater();
    }
    m_timers.clear();
}
