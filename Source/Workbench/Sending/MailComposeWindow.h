// The compose sheet of the built-in sender: a window-modal dialog over one INMailComposeController. It
// shows the controller's fields and writes what the user types back before sending; while the message
// goes out the fields and buttons are disabled and the progress shows; a failure comes back as an alert
// with everything typed kept; the sheet closes once the message is sent or the user cancels (Escape too).
// Owned by its parent window; main thread only.
#pragma once

#include "Mail/INMailComposeController.h"

#include <QDialog>
#include <QPointer>

#include <memory>

class AlertPresenter;
class QPushButton;

namespace Ui {
class MailComposeWindow;
}

class MailComposeWindow : public QDialog
{
    Q_OBJECT

public:
    MailComposeWindow(INMailComposeController &controller, AlertPresenter &alerts, QWidget *parent = nullptr);
    ~MailComposeWindow() override;

    INMailComposeController *controller() const { return m_controller; }
    QPushButton *sendButton() const { return m_sendButton; }

    // The send button: the fields to the controller, then its send action.
    void send();
    void reject() override;

private:
    void showState();

    std::unique_ptr<Ui::MailComposeWindow> m_ui;
    QPointer<INMailComposeController> m_controller;
    AlertPresenter *m_alerts;
    QPushButton *m_sendButton = nullptr;
};
