// Waiting for an answer that arrives through a callback (an alert, a panel, a sheet) where the caller
// needs it before it goes on, as the backup manager and quitting do: the event loop runs until the
// answer is there. Answers given at once (the test stand-ins) return without running the loop.
// Main thread only.
#pragma once

#include "ViewsAndControls/Sheets/AlertPresenter.h"

#include <functional>

class QWidget;

namespace ModalWait {

// Runs the event loop until `done` answers true.
void until(const std::function<bool()> &done);
// Presents the alert on `window` and answers the index of the button chosen.
int runAlert(AlertPresenter &alerts, const Alert &alert, QWidget *window);

} // namespace ModalWait
