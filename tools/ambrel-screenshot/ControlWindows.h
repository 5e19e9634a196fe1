// The screenshot windows of the interface kit's controls: colour labels, token fields and the
// predicate editor, each with sample values made on the spot.
#pragma once

#include "Windows.h"

QList<ScreenshotWindow> controlScreenshotWindows();
