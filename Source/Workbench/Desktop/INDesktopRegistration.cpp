/*
 * Registers the application with the desktop from bundled resources: desktopEntry rewrites the
 * entry's Exec line to name a given program, and registerForUser writes the entry, MIME package
 * and icon under a data folder. Each file is written only when its bytes differ, and the cache
 * tools run only when something was written. isInstalled looks for the entry in the system's data
 * folders, skipping the user's own.
 */
#include "Workbench/Desktop/INDesktopRegistration.h"

#include "Workbench/WorkbenchLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>

namespace INDesktopRegistration {

const QString kDesktopFileName = QStringLiteral("com.morvanta.Ambrel.desktop");
const QString kMimePackageName = QStringLiteral("com.morvanta.Ambrel.xml");
const QString kIconName = QStringLiteral("com.morvanta.Ambrel");

namespace {

const QString kDesktopResource = QStringLiteral(":/Desktop/com.morvanta.Ambrel.desktop");
const QString kMimeResource = QStringLiteral(":/Desktop/com.morvanta.Ambrel.xml");
const QString kIconResource = QStringLiteral(":/Images/ambrel.svg");
// The cache tools finish in well under a second; a hung one does not hold up the start.
constexpr int kToolTimeoutMilliseconds = 10000;

// Gives an empty array when the resource cannot be opened.
QByteArray readResource(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Quoted as desktop entries require for the arguments of Exec.
QString quotedExecArgument(const QString &path)
{
    // Backslashes are doubled first, so the backslashes added for the other characters are not
    // doubled again: a"b becomes "a\"b".
    QString escaped = path;
    escaped.replace(u'\\', QStringLiteral("\\\\")).replace(u'"', QStringLiteral("\\\"")).replace(u'`', QStringLiteral("\\`"))
        .replace(u'$', QStringLiteral("\\$"));
    return u'"' + escaped + u'"';
}

bool writeIfChanged(const QString &path, const QByteArray &content, QStringList *written, Error *error)
{
    QFile existing(path);
    // An identical file is left alone, so a repeated registration writes nothing and runs no
    // tools.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return true;
    // The result of mkpath is not checked; a folder that could not be made shows up as the open
    // failure below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file whole.
    QSaveFile file(path);
    // A short write counts as a failure like a failed open or commit.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        return Error::set(error, Error::kAppDomain, Error::kAppCode,
                          QStringLiteral("%1 could not be written: %2").arg(path, file.errorString()),
                          { { Error::kFilePathKey, path } });
    if (written)
        written->append(path);
    return true;
}

void runTool(const QString &tool, const QStringList &arguments)
{
    // A tool missing from PATH is skipped without a warning.
    const QString program = QStandardPaths::findExecutable(tool);
    if (program.isEmpty())
        return;
    QProcess process;
    process.start(program, arguments);
    // A timeout and a non-zero exit are both only logged; registration still succeeds.
    if (!process.waitForFinished(kToolTimeoutMilliseconds) || process.exitCode() != 0)
        WorkbenchLog::warning(QStringLiteral("%1 did not finish: %2").arg(tool, QString::fromUtf8(process.readAllStandardError())));
}

} // namespace

QByteArray desktopEntry(const QString &programPath)
{
    QByteArray entry = readResource(kDesktopResource);
    // Only the exact text "Exec=Ambrel %U" is replaced; a resource without it is returned
    // unchanged.
    entry.replace("Exec=Ambrel %U", "Exec=" + quotedExecArgument(programPath).toUtf8() + " %U");
    return entry;
}

QByteArray mimePackage()
{
    return readResource(kMimeResource);
}

bool isInstalled()
{
    for (const QString &folder : QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation)) {
        // The user's own data folder is skipped, so a registration for the user does not count as
        // an install.
        if (folder == QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation))
            continue;
        if (QFileInfo::exists(folder + QStringLiteral("/applications/") + kDesktopFileName))
            return true;
    }
    return false;
}

bool registerForUser(const QString &programPath, const QString &dataHome, QStringList *written, Error *error)
{
    const QString data = dataHome.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) : dataHome;
    const QString applications = data + QStringLiteral("/applications");
    const QString mime = data + QStringLiteral("/mime");
    QStringList changed;
    // Stops at the first failed write, whose error is reported; files written before it stay.
    if (!writeIfChanged(applications + u'/' + kDesktopFileName, desktopEntry(programPath), &changed, error)
        || !writeIfChanged(mime + QStringLiteral("/packages/") + kMimePackageName, mimePackage(), &changed, error)
        || !writeIfChanged(data + QStringLiteral("/icons/hicolor/scalable/apps/") + kIconName + QStringLiteral(".svg"),
                           readResource(kIconResource), &changed, error))
        return false;
    if (!changed.isEmpty()) {
        runTool(QStringLiteral("update-mime-database"), { mime });
        runTool(QStringLiteral("update-desktop-database"), { applications });
    }
    // *written is filled only on success.
    if (written)
        *written = changed;
    return true;
}

} // namespace INDesktopRegistration
