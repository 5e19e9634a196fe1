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
};

const QList<ScreenshotWindow> &screenshotWindows();
