#include "ViewsAndControls/Additions/AfterPaint.h"

#include "ViewsAndControls/Additions/LaterPass.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <ctime>

namespace {

// A rest in which the thread worked more than this (a background answer taken in, another paint) starts
// again, for this long at most after the paint: the call then comes all the same.
constexpr qint64 kWorkInRestNanoseconds = AfterPaint::kRestMilliseconds * 1'000'000 / 4;
constexpr qint64 kLongestWaitMilliseconds = 250;

// The processor time the calling thread has used.
qint64 threadTimeNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

// Platforms whose windows are drawn to memory only.
bool showsWindows()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1String("offscreen") && platform != QLatin1String("minimal");
}

// Watches one window for its next update request, lets the event loop rest after the paint, then makes
// the call and goes.
class PaintWatch : public QObject
{
public:
    PaintWatch(QWidget *window, QObject *context, std::function<void()> call)
        : QObject(context)
        , m_window(window)
        , m_call(std::move(call))
    {
        window->installEventFilter(this);
        // A window gone before its paint gets no call.
        connect(window, &QObject::destroyed, this, &QObject::deleteLater);
        // One request for certain, whether or not something in the window asked for a paint already
        // (two requests for one window are one).
        QCoreApplication::postEvent(window, new QEvent(QEvent::UpdateRequest), Qt::LowEventPriority);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_window && event->type() == QEvent::UpdateRequest) {
            m_window->removeEventFilter(this);
            // The paint runs once this filter returns; the rest begins behind it and behind the paints
            // it asked for (of the same low priority).
            QCoreApplication::postEvent(this, new QEvent(QEvent::User), Qt::LowEventPriority);
        }
        return false;
    }

    bool event(QEvent *event) override
    {
        if (event->type() != QEvent::User)
            return QObject::event(event);
        if (!showsWindows()) {
            finish();
            return true;
        }
        // The event loop rests while it waits: the thread's processor time over the rest tells whether
        // other work came in between.
        m_clock.start();
        m_rest.setSingleShot(true);
        m_rest.setTimerType(Qt::PreciseTimer);
        connect(&m_rest, &QTimer::timeout, this, [this] { restEnded(); });
        rest();
        return true;
    }

private:
    void rest()
    {
        m_workedBefore = threadTimeNanoseconds();
        m_rest.start(AfterPaint::kRestMilliseconds);
    }

    void restEnded()
    {
        if (threadTimeNanoseconds() - m_workedBefore > kWorkInRestNanoseconds
            && m_clock.elapsed() < kLongestWaitMilliseconds)
            return rest();
        finish();
    }

    void finish()
    {
        std::function<void()> call = std::move(m_call);
        deleteLater();
        call();
    }

    QPointer<QWidget> m_window;
    std::function<void()> m_call;
    QTimer m_rest;
    QElapsedTimer m_clock;
    qint64 m_workedBefore = 0;
};

} // namespace

namespace AfterPaint {

void post(QWidget *widget, QObject *context, std::function<void()> call)
{
    QWidget *window = widget ? widget->window() : nullptr;
    if (!window || !window->isVisible())
        return LaterPass::post(context, std::move(call));
    new PaintWatch(window, context, std::move(call));
}

} // namespace AfterPaint
