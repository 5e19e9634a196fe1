// The screenshot windows of the layout designer: the default invoice layout on the canvas with a
// graphic selected and the inspector showing it.
#pragma once

#include "Windows.h"

QList<ScreenshotWindow> designerWindows();
