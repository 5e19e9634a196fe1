/*
 * Carries out the context user-interface requests with widgets. Committing an edit and checking
 * for pending edits are passed to EditorCommit, the latter for the active window. Alerts are built
 * here and handed to the AlertPresenter on the window chosen for the context.
 */
#include "ViewsAndControls/Bindings/WidgetContextInterface.h"

#include "ViewsAndControls/Bindings/EditorCommit.h"
#include "ViewsAndControls/Sheets/AlertPresenter.h"

#include <QApplication>

WidgetContextInterface::WidgetContextInterface(AlertPresenter &alerts, WindowForContext windowForContext)
    : m_alerts(alerts)
    , m_windowForContext(std::move(windowForContext))
{ }

std::function<void()> WidgetContextInterface::commitEditing()
{
    return EditorCommit::commitEditingResumably();
}

bool WidgetContextInterface::hasPendingEdit() const
{
    return EditorCommit::hasPendingEdits(QApplication::activeWindow());
}

void WidgetContextInterface::showAlert(ManagedObjectContext &context, const QString &message,
                                       const QString &informativeText, const QString &button)
{
    // The callback, when one was given, picks the context's window. When there is no callback or
    // it answers null, the alert goes to the active window, which may itself be null.
    QWidget *window = m_windowForContext ? m_windowForContext(context) : nullptr;
    if (!window)
        window = QApplication::activeWindow();
    Alert alert;
    alert.messageText = message;
    alert.informativeText = informativeText;
    alert.buttons = {button};
    m_alerts.present(alert, window);
}
