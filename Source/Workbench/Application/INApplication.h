// The application object: a QApplication through which every event passes, so that no exception
// thrown by a handler crosses the event loop (where it would end the process): it is caught, logged and
// shown to the user in an alert, and the application goes on. Main thread only.
#pragma once

#include <QApplication>

#include <functional>

class INApplication : public QApplication
{
    Q_OBJECT

public:
    // Shows the text of an exception to the user; the default shows a critical message box.
    using ExceptionPresenter = std::function<void(const QString &text)>;

    INApplication(int &argc, char **argv);

    bool notify(QObject *receiver, QEvent *event) override;

    void setExceptionPresenter(ExceptionPresenter presenter) { m_presentException = std::move(presenter); }

    // Runs `work`; an exception it throws is logged and presented instead of propagated. True when none.
    static bool guarded(const std::function<void()> &work, const ExceptionPresenter &present);

private:
    ExceptionPresenter m_presentException;
};
