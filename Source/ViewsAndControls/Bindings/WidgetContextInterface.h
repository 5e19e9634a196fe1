// What the context additions need of windows, given by the widget layer: saving commits the edit in
// progress (EditorCommit) and resumes it afterwards; a refused deletion shows its alert on the window of
// the context's database. The application registers one with ContextUserInterface::setCurrent at
// start-up. Main thread only.
#pragma once

#include "Additions/ContextUserInterface.h"

#include <functional>

class AlertPresenter;
class QWidget;

class WidgetContextInterface : public ContextUserInterface
{
public:
    // Answers the window that shows a context's database; null means the active window.
    using WindowForContext = std::function<QWidget *(ManagedObjectContext &context)>;

    explicit WidgetContextInterface(AlertPresenter &alerts, WindowForContext windowForContext = {});

    std::function<void()> commitEditing() override;
    bool hasPendingEdit() const override;
    void showAlert(ManagedObjectContext &context, const QString &message, const QString &informativeText,
                   const QString &button) override;

private:
    AlertPresenter &m_alerts;
    WindowForContext m_windowForContext;
};
