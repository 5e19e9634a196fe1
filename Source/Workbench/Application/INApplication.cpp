/*
 * Sends every event through guarded, so an exception thrown by a handler is logged and shown
 * instead of leaving the event loop. guarded does the catching and can also wrap other work
 * directly, with any presenter.
 */
#include "Workbench/Application/INApplication.h"

#include "Platform/Core/GenericException.h"
#include "Platform/Foundation/StringTables.h"
#include "Workbench/WorkbenchLog.h"

#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <exception>

namespace {

void showInMessageBox(const QString &text)
{
    // Shown from the next turn of the loop: the handler that threw may have left a window half done.
    QTimer::singleShot(0, [text] {
        QMessageBox box(QMessageBox::Critical, QCoreApplication::applicationName(),
                        localizedAppString(QStringLiteral("Something went wrong.")), QMessageBox::Ok);
        box.setInformativeText(text);
        box.exec();
    });
}

} // namespace

INApplication::INApplication(int &argc, char **argv)
    : QApplication(argc, argv)
    , m_presentException(showInMessageBox)
{ }

bool INApplication::notify(QObject *receiver, QEvent *event)
{
    bool handled = false;
    // When the handler throws, handled stays false, so the event is reported as not handled.
    guarded([&] { handled = QApplication::notify(receiver, event); }, m_presentException);
    return handled;
}

// A GenericException gives its reason text, a standard exception its what() text read as UTF-8,
// and anything else a fixed text. Every caught case is logged. The presenter is called only when
// it is set.
bool INApplication::guarded(const std::function<void()> &work, const ExceptionPresenter &present)
{
    QString text;
    try {
        work();
        return true;
    } catch (const GenericException &exception) {
        text = exception.reason();
    } catch (const std::exception &exception) {
        text = QString::fromUtf8(exception.what());
    } catch (...) {
        text = QStringLiteral("An unknown exception");
    }
    WorkbenchLog::error(QStringLiteral("Uncaught exception: %1").arg(text));
    if (present)
        present(text);
    return false;
}
