/*
 * Supplies the standard desktop services. openUrl hands the address to QDesktopServices and logs a
 * warning when nothing took it. revealPath asks a file manager on the session D-Bus to show the
 * item selected; when no proper reply comes back, it opens a folder through openUrl instead.
 * standard() answers one process-wide instance.
 */
#include "Workbench/Support/INDesktopServices.h"

#include "Workbench/WorkbenchLog.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>

namespace {

// The file managers' common interface for showing items selected.
const QString kFileManagerService = QStringLiteral("org.freedesktop.FileManager1");
const QString kFileManagerPath = QStringLiteral("/org/freedesktop/FileManager1");
constexpr int kFileManagerTimeoutMilliseconds = 2000;

class DesktopServices : public INDesktopServices
{
public:
    bool openUrl(const QUrl &url) override
    {
        const bool opened = QDesktopServices::openUrl(url);
        if (!opened)
            WorkbenchLog::warning(QStringLiteral("No application opened %1").arg(url.toString()));
        return opened;
    }

    bool revealPath(const QString &path) override
    {
        const QUrl item = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        // The freedesktop interface shares the service's name, so it is passed as both service and
        // interface.
        QDBusMessage call = QDBusMessage::createMethodCall(kFileManagerService, kFileManagerPath, kFileManagerService,
                                                           QStringLiteral("ShowItems"));
        // ShowItems takes a list of item URIs and a startup-notification id, left empty here.
        call << QStringList { item.toString() } << QString();
        // Blocks the main thread for at most two seconds; an error reply, a timeout or a missing
        // service all fall through to the folder fallback below.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kFileManagerTimeoutMilliseconds);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
        // Without such a file manager a plain folder is opened, and for anything else (a file, a
        // package) the folder that holds it.
        const QFileInfo info(path);
        // A folder counts as plain only without a suffix: "/data/Books" opens itself, while
        // "/data/Shop.db" (file or folder) and "/data/notes.txt" open "/data".
        const bool plainFolder = info.isDir() && info.suffix().isEmpty();
        return openUrl(QUrl::fromLocalFile(plainFolder ? info.absoluteFilePath() : info.absolutePath()));
    }
};

} // namespace

INDesktopServices &INDesktopServices::standard()
{
    // Built on the first call and shared by every caller after it.
    static DesktopServices services;
    return services;
}
