// Icons from the freedesktop icon theme, so that windows look at home on a Linux desktop. The desktop's
// theme is used when it has one; otherwise (a bare X server, the offscreen platform) the Breeze theme
// that the application installs. Images the interface names by their own names ("add_document",
// "print-24") map to theme icons here. Main thread only.
#pragma once

#include <QIcon>
#include <QString>

namespace Icons {

// The theme icon for a freedesktop name ("document-new") or one of the interface's own image names;
// a null icon when the theme has none.
QIcon icon(const QString &name);
// The freedesktop name an interface image name stands for (the name itself when it is one already).
QString themeName(const QString &name);
// Chooses the fallback theme when the platform names none; the application calls it once at start-up.
void setUpTheme();

} // namespace Icons
