// The screenshot windows of making documents, over a sample database made on the spot: the new-document
// sheet processing two estimates into an invoice.
#pragma once

#include "Windows.h"

QList<ScreenshotWindow> documentWindows();
