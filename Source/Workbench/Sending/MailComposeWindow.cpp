/*
 * Puts the controller's fields into the dialog's widgets once, and writes the edited ones back in
 * send before asking the controller to send. From then on the controller drives the dialog. Its
 * stateChanged signal runs showState, which enables the inputs only while editing, shows the
 * progress bar while sending, accepts on Sent and rejects on Cancelled. Its alertRequested signal
 * becomes a one-button alert over the dialog. The controller is held through a QPointer, so each
 * method checks it, and a controller that is gone reads as Cancelled.
 */
#include "Workbench/Sending/MailComposeWindow.h"

#include "Mail/INMailComposeController.h"
#include "Platform/Foundation/StringTables.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "ViewsAndControls/Sheets/AlertPresenter.h"

#include "ui_MailComposeWindow.h"

#include <QPushButton>

MailComposeWindow::MailComposeWindow(INMailComposeController &controller, AlertPresenter &alerts, QWidget *parent)
    : QDialog(parent)
    , m_ui(std::make_unique<Ui::MailComposeWindow>())
    , m_controller(&controller)
    , m_alerts(&alerts)
{
    m_ui->setupUi(this);
    InterfaceLocalizer().localize(this);
    // Send has the accept role and is the default, so a click or Return emits accepted. That goes
    // to send, not QDialog::accept, so the dialog closes only when the controller reports Sent.
    m_sendButton = m_ui->buttonBox->addButton(localizedAppString(QStringLiteral("Send")), QDialogButtonBox::AcceptRole);
    m_sendButton->setIcon(QIcon::fromTheme(QStringLiteral("mail-send")));
    m_sendButton->setDefault(true);
    connect(m_ui->buttonBox, &QDialogButtonBox::accepted, this, &MailComposeWindow::send);
    // Cancel and Escape reach the overridden reject, which refuses while the message is going out.
    connect(m_ui->buttonBox, &QDialogButtonBox::rejected, this, &MailComposeWindow::reject);

    // Copied only here: later changes to these values inside the controller are not shown, only
    // its state and progress text.
    m_ui->fromLabel->setText(controller.from());
    m_ui->toField->setText(controller.to());
    m_ui->ccField->setText(controller.cc());
    m_ui->subjectField->setText(controller.subject());
    m_ui->bodyField->setPlainText(controller.body());
    m_ui->fileNameLabel->setText(controller.fileName());
    m_ui->fileNameLabel->setToolTip(controller.filePath());

    // The alert has a single OK button, and nothing here clears the fields, so what was typed
    // stays for another try.
    connect(&controller, &INMailComposeController::alertRequested, this,
            [this](const QString &message, const QString &informativeText) {
                Alert alert;
                alert.messageText = message;
                alert.informativeText = informativeText;
                alert.buttons = { localizedAppString(QStringLiteral("Ok")) };
                m_alerts->present(alert, this);
            });
    connect(&controller, &INMailComposeController::stateChanged, this, &MailComposeWindow::showState);
    // Run once now so the widgets match a controller that is already past Editing. Focus then goes
    // to To when it is empty, else to Subject.
    showState();
    (controller.to().isEmpty() ? m_ui->toField : m_ui->subjectField)->setFocus();
}

MailComposeWindow::~MailComposeWindow() = default;

void MailComposeWindow::send()
{
    // Once the controller is gone, the button does nothing.
    if (!m_controller)
        return;
    // Addresses lose surrounding spaces; subject and body go exactly as typed.
    m_controller->setTo(m_ui->toField->text().trimmed());
    m_controller->setCc(m_ui->ccField->text().trimmed());
    m_controller->setSubject(m_ui->subjectField->text());
    m_controller->setBody(m_ui->bodyField->toPlainText());
    m_controller->send();
}

void MailComposeWindow::reject()
{
    // While the message goes out the sheet stays: it closes once the outcome is known.
    if (m_controller && m_controller->state() == INMailComposeController::State::Sending)
        return;
    // Outside Sending, the controller hears of the cancel before the dialog closes; without a
    // controller the dialog just closes.
    if (m_controller)
        m_controller->cancel();
    QDialog::reject();
}

void MailComposeWindow::showState()
{
    // A destroyed controller counts as Cancelled, which closes the dialog if it is still shown.
    const auto state = m_controller ? m_controller->state() : INMailComposeController::State::Cancelled;
    const bool editable = state == INMailComposeController::State::Editing;
    // The button box is disabled too in any state but Editing, so neither Send nor Cancel can be
    // pressed then.
    for (QWidget *field : { static_cast<QWidget *>(m_ui->toField), static_cast<QWidget *>(m_ui->ccField),
                            static_cast<QWidget *>(m_ui->subjectField), static_cast<QWidget *>(m_ui->bodyField),
                            static_cast<QWidget *>(m_ui->buttonBox) })
        field->setEnabled(editable);
    const bool sending = state == INMailComposeController::State::Sending;
    m_ui->progressBar->setVisible(sending);
    m_ui->progressLabel->setText(m_controller ? m_controller->progressText() : QString());
    // QDialog's own accept and reject are called, not the override, so the controller is not told
    // to cancel again. Cancelled closes only a visible dialog, so a cancel reported after closing
    // does not reject twice.
    if (state == INMailComposeController::State::Sent)
        QDialog::accept();
    else if (state == INMailComposeController::State::Cancelled && isVisible())
        QDialog::reject();
}
