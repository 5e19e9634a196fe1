// The windows the screenshot tool can open, by name. Each window issue adds its windows here.
#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

struct ScreenshotWindow
{
    QString name;
    QString description;
    std::function<std::unique_ptr<QWidget>()> make;
    // In place of make, for a window its controller owns (a database's workbench): the controller, kept
    // until the picture is taken, and its window in *window.
    std::function<std::unique_ptr<QObject>(QWidget **window)> makeControlled = {};
};

// The workbench of a new database, and of the database named by AMBREL_SCREENSHOT_PACKAGE.
QList<ScreenshotWindow> workbenchScreenshotWindows();

const QList<ScreenshotWindow> &screenshotWindows();
