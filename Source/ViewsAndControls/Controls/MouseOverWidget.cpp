/*
 * Shows the direct children tagged with kRevealTag while the mouse is inside the widget, and hides
 * them otherwise. Enter and leave events pass through setMouseInside, which updates those children
 * and repaints. A child event after polishing applies the current state to children added later.
 */
#include "ViewsAndControls/Controls/MouseOverWidget.h"

#include <QChildEvent>

MouseOverWidget::MouseOverWidget(QWidget *parent)
    : QWidget(parent)
{
    setAttribute(Qt::WA_Hover);
}

void MouseOverWidget::setMouseInside(bool inside)
{
    if (inside == m_mouseInside)
        return;
    m_mouseInside = inside;
    updateTaggedChildren();
    update();
}

void MouseOverWidget::updateTaggedChildren()
{
    for (QWidget *child : findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        // A child without the property reads as 0 and is left alone.
        if (child->property("tag").toInt() == kRevealTag)
            child->setVisible(m_mouseInside);
    }
}

void MouseOverWidget::enterEvent(QEnterEvent *event)
{
    setMouseInside(true);
    QWidget::enterEvent(event);
}

void MouseOverWidget::leaveEvent(QEvent *event)
{
    setMouseInside(false);
    QWidget::leaveEvent(event);
}

void MouseOverWidget::childEvent(QChildEvent *event)
{
    // Children set up by a form after the view was made start hidden too.
    if (event->polished())
        updateTaggedChildren();
    QWidget::childEvent(event);
}
