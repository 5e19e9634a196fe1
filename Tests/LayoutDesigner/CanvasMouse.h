// A drag with the left button on a canvas widget, sent as a real pointer's events come: the button held
// travels with each move, and the event loop runs between them. Main thread only, under a QApplication.
#pragma once

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

namespace CanvasMouse {

inline void send(QWidget &canvas, QEvent::Type type, const QPointF &point, Qt::MouseButton button,
                 Qt::MouseButtons held)
{
    QMouseEvent event(type, point, canvas.mapToGlobal(point), button, held, Qt::NoModifier);
    QApplication::sendEvent(&canvas, &event);
    QApplication::processEvents();
}

inline void press(QWidget &canvas, const QPointF &point)
{
    send(canvas, QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton);
}

inline void moveHeld(QWidget &canvas, const QPointF &point)
{
    send(canvas, QEvent::MouseMove, point, Qt::NoButton, Qt::LeftButton);
}

inline void release(QWidget &canvas, const QPointF &point)
{
    send(canvas, QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
}

} // namespace CanvasMouse
