// How controllers show an alert: as a sheet on their window, answering which button was pressed. The
// application shows message boxes; tests stand a recording presenter in its place. Main thread only.
#pragma once

#include "Platform/Core/Error.h"

#include <QString>
#include <QStringList>

#include <functional>

class QWidget;

struct Alert
{
    enum class Style { Informational, Warning, Critical };

    QString messageText;
    QString informativeText;
    // Button titles, the first the default; "OK" when empty.
    QStringList buttons;
    Style style = Style::Warning;

    // The alert presenting an error: its description as the message, its recovery suggestion (the user
    // info key "NSLocalizedRecoverySuggestion") as the informative text, one "OK" button.
    static Alert fromError(const Error &error);
};

class AlertPresenter
{
public:
    virtual ~AlertPresenter() = default;

    // Shows the alert modal for `window` (application-modal without one) and returns at once; `didEnd`
    // gets the index of the button pressed (0 for the first), from the event loop once the alert has
    // finished, so it may close the alert's window.
    virtual void present(const Alert &alert, QWidget *window, std::function<void(int button)> didEnd = {}) = 0;
};

// The application's presenter: a window-modal message box.
class MessageBoxAlertPresenter : public AlertPresenter
{
public:
    void present(const Alert &alert, QWidget *window, std::function<void(int button)> didEnd = {}) override;
};
