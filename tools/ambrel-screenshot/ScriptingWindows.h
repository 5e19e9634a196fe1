// The screenshot windows of scripting: the script console of a sample database after a run that
// logged what it found and one that failed.
#pragma once

#include "Windows.h"

QList<ScreenshotWindow> scriptingWindows();
