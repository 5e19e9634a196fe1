// ambrel-screenshot: opens one window of the application by name and saves a picture of it, so that
// each piece of the interface can be looked at without clicking through the application. Run it through
// tools/screenshot, which starts it under a virtual X server (or the offscreen platform).
//
//     ambrel-screenshot --list
//     ambrel-screenshot KitSampler build/screenshots/KitSampler.png
//     ambrel-screenshot --grab <X window id> build/screenshots/Running.png
//
// Windows register in Windows.cpp by name, each with the data it shows made on the spot. --grab takes a
// window of a running application instead (on the X server of $DISPLAY), as a test or a person drives it.
#include "Windows.h"

#include "Platform/Core/Assert.h"
#include "Platform/Sqlite/SqliteLibrary.h"
#include "ViewsAndControls/Controls/Icons.h"

#include <QApplication>
#include <QScreen>
#include <QDir>
#include <QFileInfo>
#include <QPixmap>
#include <QTimer>
#include <QWidget>

#include <cstdio>

namespace {

// How long the window may settle (layouts, deferred updates) before it is grabbed.
constexpr int kSettleMilliseconds = 300;

int usage()
{
    std::fprintf(stderr, "usage: ambrel-screenshot --list | <window> [output.png] | --grab <X window id> [output.png]\n");
    return 2;
}

} // namespace

int main(int argc, char **argv)
{
    SqliteLibrary::setUp();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ambrel"));
    QApplication::setOrganizationName(QStringLiteral("morvanta"));
    Icons::setUpTheme();
    const QStringList arguments = app.arguments().mid(1);
    if (arguments.isEmpty())
        return usage();
    if (arguments.first() == QLatin1String("--list")) {
        for (const ScreenshotWindow &window : screenshotWindows())
            std::printf("%s\t%s\n", qPrintable(window.name), qPrintable(window.description));
        return 0;
    }
    if (arguments.first() == QLatin1String("--grab")) {
        bool ok = false;
        const WId id = arguments.value(1).toULongLong(&ok, 0);
        if (!ok)
            return usage();
        const QString output = arguments.value(2, QStringLiteral("build/screenshots/Running.png"));
        QDir().mkpath(QFileInfo(output).absolutePath());
        if (!QGuiApplication::primaryScreen()->grabWindow(id).save(output)) {
            std::fprintf(stderr, "ambrel-screenshot: could not grab window %s into %s\n", qPrintable(arguments.value(1)),
                         qPrintable(output));
            return 1;
        }
        std::printf("%s\n", qPrintable(QFileInfo(output).absoluteFilePath()));
        return 0;
    }
    const QString name = arguments.first();
    const ScreenshotWindow *entry = nullptr;
    for (const ScreenshotWindow &window : screenshotWindows()) {
        if (window.name == name)
            entry = &window;
    }
    if (!entry) {
        std::fprintf(stderr, "ambrel-screenshot: no window named %s (see --list)\n", qPrintable(name));
        return 2;
    }
    const QString output = arguments.value(1, QStringLiteral("build/screenshots/%1.png").arg(name));
    QDir().mkpath(QFileInfo(output).absolutePath());

    std::unique_ptr<QWidget> window = entry->make();
    window->show();
    int result = 1;
    QTimer::singleShot(kSettleMilliseconds, &app, [&] {
        if (window->grab().save(output)) {
            std::printf("%s\n", qPrintable(QFileInfo(output).absoluteFilePath()));
            result = 0;
        } else {
            std::fprintf(stderr, "ambrel-screenshot: could not write %s\n", qPrintable(output));
        }
        app.quit();
    });
    app.exec();
    return result;
}
