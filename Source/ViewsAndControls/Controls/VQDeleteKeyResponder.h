// Turns the delete keys of a view (a table) into a click of a button (its remove button): Backspace and
// Delete pressed in the sender click the receiver once, when it is enabled. Other keys go on to the
// sender as before. Lives as long as the sender. Main thread only.
#pragma once

#include <QObject>
#include <QPointer>

class QAbstractButton;
class QWidget;

class VQDeleteKeyResponder : public QObject
{
    Q_OBJECT

public:
    VQDeleteKeyResponder(QWidget *actionSender, QAbstractButton *actionReceiver);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QAbstractButton> m_receiver;
};
