#include "Logging/LGLog.h"
#include "Logging/LGTTYLogger.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ambrel"));
    QApplication::setOrganizationName(QStringLiteral("morvanta"));

    // The console is the one log destination of the application.
    LGLog::addLogger(LGTTYLogger::sharedInstance());

    // The workbench takes this window's place once the application shell exists.
    QMainWindow window;
    window.setWindowTitle(QApplication::applicationName());
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
