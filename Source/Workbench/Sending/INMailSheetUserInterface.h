// What the e-mail senders show, on the window of the database they send for: their alerts through the
// interface's alert presenter, and the compose sheet (MailComposeWindow) window-modal on that window.
// The application makes one and registers the senders with it at start-up
// (AmbrelDocumentServices::setSharedDocumentSenderFactory). Main thread only.
#pragma once

#include "Mail/INMailUserInterface.h"
#include "Workbench/Sending/MailComposeWindow.h"

#include <QPointer>

#include <functional>

class AlertPresenter;
class QWidget;

class INMailSheetUserInterface : public INMailUserInterface
{
public:
    // The window of the database whose main context it is; null: the active window.
    using WindowForContext = std::function<QWidget *(ManagedObjectContext &context)>;

    INMailSheetUserInterface(AlertPresenter &alerts, WindowForContext windowForContext = {});

    void showAlert(ManagedObjectContext &context, const QString &message, const QString &informativeText) override;
    void beginComposeSheet(ManagedObjectContext &context, INMailComposeController &controller) override;

    // The sheet shown last, while it is open.
    MailComposeWindow *composeWindow() const { return m_composeWindow; }

private:
    QWidget *windowFor(ManagedObjectContext &context) const;

    AlertPresenter *m_alerts;
    WindowForContext m_windowForContext;
    QPointer<MailComposeWindow> m_composeWindow;
};
