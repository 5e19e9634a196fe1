// The main() of every test binary: a headless GUI application (fonts and painting work, no display
// is needed) and assertions that throw, so that broken preconditions can be tested.
#include "Platform/Core/Assert.h"

#include <QGuiApplication>
#include <gtest/gtest.h>

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QGuiApplication::setApplicationName(QStringLiteral("Ambrel"));
    QGuiApplication::setOrganizationName(QStringLiteral("morvanta"));
    Assertions::setMode(Assertions::Mode::Throw);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
