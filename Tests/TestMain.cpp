// The main() of every test binary: SQLite set up as the application sets it up, a headless GUI application
// (fonts and painting work, no display is needed) and assertions that throw, so that broken preconditions
// can be tested.
#include "Platform/Core/Assert.h"
#include "Platform/Sqlite/SqliteLibrary.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

#ifdef AMBREL_TEST_WIDGETS
#include <QApplication>
using TestApplication = QApplication;
#else
using TestApplication = QGuiApplication;
#endif

int main(int argc, char **argv)
{
    SqliteLibrary::setUp();
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TestApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Ambrel"));
    QGuiApplication::setOrganizationName(QStringLiteral("morvanta"));
    Assertions::setMode(Assertions::Mode::Throw);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
