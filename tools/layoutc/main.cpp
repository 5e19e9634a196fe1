// ambrel-layoutc: turns a readable layout source (Resources/Layouts/<Name>.json) into a layout package.
// Run by the build for the layouts a new database starts with:
//   ambrel-layoutc <source.json> <package.alayout>
#include "Layout/Document/ILLayoutSource.h"

#include <QGuiApplication>

#include <cstdio>

int main(int argc, char **argv)
{
    // Text is measured and pages drawn as in the application, without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    const QStringList arguments = QGuiApplication::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: ambrel-layoutc <source.json> <package.alayout>\n");
        return 2;
    }
    Error error;
    if (!ILLayoutSource::writePackage(arguments[1], arguments[2], &error)) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(arguments[1]), qPrintable(error.localizedDescription()));
        return 1;
    }
    return 0;
}
