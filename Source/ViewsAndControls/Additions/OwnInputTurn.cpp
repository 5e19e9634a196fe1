#include "ViewsAndControls/Additions/OwnInputTurn.h"

#include "Platform/Foundation/TimerHold.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QEvent>

namespace {

// Mouse, keyboard, shortcut, wheel, touch, tablet, drag and input-method events.
bool isInput(const QEvent &event)
{
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::NativeGesture:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}

class InputGate : public QObject
{
public:
    explicit InputGate(const OwnInputTurn::Admits &admits)
        : m_admits(admits)
    { }

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool closing = event->type() == QEvent::Close;
        if (!closing && !isInput(*event))
            return false;
        if (m_admits(watched, event))
            return false;
        // A close event counts as agreed unless ignored: the window would go while the work runs.
        if (closing)
            event->ignore();
        return true;
    }

private:
    const OwnInputTurn::Admits &m_admits;
};

} // namespace

namespace OwnInputTurn {

void run(const Admits &admits)
{
    // Held by whatever platform plugin runs the loop: a timer's work could change the database under
    // the caller's.
    const TimerHold timers;
    InputGate gate(admits);
    QCoreApplication *application = QCoreApplication::instance();
    application->installEventFilter(&gate);
    // Input held back while the work let only other events run stays with the window system's
    // connection until the event loop is woken up; the first pass reads it, the second delivers it.
    for (int pass = 0; pass < 2; ++pass) {
        if (QAbstractEventDispatcher *dispatcher = QAbstractEventDispatcher::instance())
            dispatcher->wakeUp();
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    application->removeEventFilter(&gate);
}
} // namespace OwnInputTurn
