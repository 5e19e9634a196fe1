#include "Additions/DateFunctions.h"
#include "Logging/LGLog.h"
#include "Logging/LGTTYLogger.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // The names come first: the user defaults are kept under them.
    QApplication::setApplicationName(QStringLiteral("Ambrel"));
    QApplication::setOrganizationName(QStringLiteral("morvanta"));
    UserDefaults::standard().registerDefaultsFromFile();
    DateAdditions::registerPredicateFunctions();
    // The console is the one log destination of the application.
    LGLog::addLogger(LGTTYLogger::sharedInstance());

    // The workbench takes this window's place once the application shell exists.
    QMainWindow window;
    window.setWindowTitle(QApplication::applicationName());
    window.resize(1024, 700);
    window.show();
    return app.exec();
}
