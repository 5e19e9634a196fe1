#include "ViewsAndControls/Additions/AfterPaint.h"

#include "ViewsAndControls/Additions/LaterPass.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

// A rest cut short by other work (a background answer taken in, another paint) starts again, this often
// at most: the call then comes all the same.
constexpr int kRestTries = 6;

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
        // The event loop rests while it waits: the moment it last began to wait tells, when the rest's
        // timer fires, how long it has rested.
        if (QAbstractEventDispatcher *loop = QAbstractEventDispatcher::instance())
            connect(loop, &QAbstractEventDispatcher::aboutToBlock, this, [this] { m_waitingSince = m_clock.elapsed(); });
        m_clock.start();
        m_rest.setSingleShot(true);
        m_rest.setTimerType(Qt::PreciseTimer);
        connect(&m_rest, &QTimer::timeout, this, [this] { restEnded(); });
        m_rest.start(AfterPaint::kRestMilliseconds);
        return true;
    }

private:
    void restEnded()
    {
        const qint64 rested = m_clock.elapsed() - m_waitingSince;
        if (rested < AfterPaint::kRestMilliseconds / 2 && ++m_tries < kRestTries)
            return m_rest.start(AfterPaint::kRestMilliseconds);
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
    qint64 m_waitingSince = 0;
    int m_tries = 0;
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
