// Makes the desktop know the application: its entry (name, icon, the file types and link schemes it
// opens) and the file types themselves. An installed application has them in the system's data folders
// (the install target puts them there); one run from where it was built registers them for the user at
// its first start, in the user's data folder, with the entry naming the program that runs. Main thread.
//
//   <data>/applications/com.morvanta.Ambrel.desktop       the entry, Exec = "<program>" %U
//   <data>/mime/packages/com.morvanta.Ambrel.xml          the five file types
//   <data>/icons/hicolor/scalable/apps/com.morvanta.Ambrel.svg
// after which update-mime-database and update-desktop-database refresh the user's caches (when present).
#pragma once

#include "Platform/Core/Error.h"

#include <QString>
#include <QStringList>

namespace INDesktopRegistration {

extern const QString kDesktopFileName; // "com.morvanta.Ambrel.desktop"
extern const QString kMimePackageName; // "com.morvanta.Ambrel.xml"
extern const QString kIconName; // "com.morvanta.Ambrel"

// The entry as installed for a program at `programPath` (its Exec line names it).
QByteArray desktopEntry(const QString &programPath);
QByteArray mimePackage();

// Whether one of the system's data folders (XDG_DATA_DIRS) holds the application's entry.
bool isInstalled();
// Registers for the user in `dataHome` (empty: the user's data folder, XDG_DATA_HOME) unless the entry
// there already names `programPath`; true when everything is in place. *written lists what was written.
bool registerForUser(const QString &programPath, const QString &dataHome = {}, QStringList *written = nullptr,
                     Error *error = nullptr);

} // namespace INDesktopRegistration
