#include "Workbench/Sending/INMailSheetUserInterface.h"

#include "Mail/INMailComposeController.h"
#include "Platform/Foundation/StringTables.h"
#include "ViewsAndControls/Sheets/AlertPresenter.h"
#include "Workbench/Sending/MailComposeWindow.h"

#include <QApplication>

INMailSheetUserInterface::INMailSheetUserInterface(AlertPresenter &alerts, WindowForContext windowForContext)
    : m_alerts(&alerts)
    , m_windowForContext(std::move(windowForContext))
{ }

QWidget *INMailSheetUserInterface::windowFor(ManagedObjectContext &context) const
{
    QWidget *window = m_windowForContext ? m_windowForContext(context) : nullptr;
    return window ? window : QApplication::activeWindow();
}

void INMailSheetUserInterface::showAlert(ManagedObjectContext &context, const QString &message,
                                         const QString &informativeText)
{
    Alert alert;
    alert.messageText = message;
    alert.informativeText = informativeText;
    alert.buttons = { localizedAppString(QStringLiteral("Ok")) };
    m_alerts->present(alert, windowFor(context));
}

void INMailSheetUserInterface::beginComposeSheet(ManagedObjectContext &context, INMailComposeController &controller)
{
    QWidget *parent = windowFor(context);
    auto *sheet = new MailComposeWindow(controller, *m_alerts, parent);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    // Closing the window by hand cancels the message, as the Cancel button does.
    QObject::connect(sheet, &QDialog::rejected, &controller, [sheet] {
        if (INMailComposeController *composing = sheet->controller())
            composing->cancel();
    });
    m_composeWindow = sheet;
    sheet->open();
}
