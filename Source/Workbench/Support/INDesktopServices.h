// What the shell asks of the desktop around it: opening a web address in the user's browser and showing
// a file or folder in the file manager. The application uses the desktop's own handlers; tests stand a
// recording one in its place. Main thread only.
#pragma once

#include <QString>
#include <QUrl>

class INDesktopServices
{
public:
    virtual ~INDesktopServices() = default;

    // Opens the address with the desktop's handler for its scheme (the browser for web pages).
    virtual bool openUrl(const QUrl &url) = 0;
    // Shows the item selected in the file manager; a folder that cannot be selected in its parent is opened.
    virtual bool revealPath(const QString &path) = 0;

    static INDesktopServices &standard();
};
