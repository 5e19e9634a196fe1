// The screenshot windows of writing documents, each over a sample database made on the spot: the
// new-document sheet processing two estimates, the details popover of a line, the catalogue beside the
// lines, and the payments of a partly paid invoice.
#pragma once

#include "Windows.h"

QList<ScreenshotWindow> documentWindows();
