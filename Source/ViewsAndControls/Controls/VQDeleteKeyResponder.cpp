/*
 * Filters key presses on the sender widget and clicks the receiver button for an unmodified
 * Backspace or Delete. The filter is a child of the sender.
 */
#include "ViewsAndControls/Controls/VQDeleteKeyResponder.h"

#include <QAbstractButton>
#include <QKeyEvent>

VQDeleteKeyResponder::VQDeleteKeyResponder(QWidget *actionSender, QAbstractButton *actionReceiver)
    : QObject(actionSender)
    , m_receiver(actionReceiver)
{
    actionSender->installEventFilter(this);
}

bool VQDeleteKeyResponder::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QObject::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool isDelete = key->key() == Qt::Key_Backspace || key->key() == Qt::Key_Delete;
    // Keypad keys still count. With any other modifier, the key goes on to the sender.
    if (!isDelete || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
        return false;
    if (m_receiver && m_receiver->isEnabled())
        m_receiver->click();
    // The key is consumed even when the button is disabled or gone.
    return true;
}
