// The screenshot windows of finalising and previewing documents, each over a sample database made on the
// spot: the finalise sheet of a draft invoice, and the preview of a two-page invoice.
#pragma once

#include "Windows.h"

QList<ScreenshotWindow> sendingWindows();
