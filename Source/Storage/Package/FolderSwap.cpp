/*
 * Makes a folder that was built beside its target durable and then moves it into the target's
 * place. syncTree walks a tree depth-first and fsyncs each regular file and folder, children
 * before their parent, and syncFolder fsyncs one folder's entries. swapIntoPlace renames: it uses
 * an atomic exchange when the target exists and the file system offers one, else a two-step rename
 * through an aside path. Callers sync the built tree before the swap and the parent folder after
 * it.
 */
#include "Storage/Package/FolderSwap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Reads errno, so it must run right after the failing call and before anything else that can
// change it.
QString lastSystemError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Opens read-only, which also works on folders, then fsyncs. The message is built before close so
// that close cannot overwrite errno.
bool syncPath(const QString &path, QString *reason)
{
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (descriptor < 0) {
        *reason = QStringLiteral("“%1” could not be opened: %2").arg(path, lastSystemError());
        return false;
    }
    const bool synced = ::fsync(descriptor) == 0;
    if (!synced)
        *reason = QStringLiteral("“%1” could not be written to the disk: %2").arg(path, lastSystemError());
    ::close(descriptor);
    return synced;
}

} // namespace

namespace FolderSwap {

bool syncFolder(const QString &path, QString *reason)
{
    return syncPath(path, reason);
}

bool syncTree(const QString &path, QString *reason)
{
    const QFileInfo info(path);
    // Links are skipped, not followed, so a link never leads the walk outside the tree.
    if (info.isSymLink())
        return true;
    if (info.isDir()) {
        const QFileInfoList children = QDir(path).entryInfoList(
            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
        for (const QFileInfo &child : children) {
            if (!syncTree(child.absoluteFilePath(), reason))
                return false;
        }
    } else if (!info.isFile()) {
        return true;
    }
    // A folder is synced after all its children, so its entries reach the disk after the files
    // they name.
    return syncPath(path, reason);
}

bool swapIntoPlace(const QString &replacement, const QString &target, const QString &aside, QString *displaced,
                   QString *reason)
{
    displaced->clear();
    const QByteArray from = QFile::encodeName(replacement);
    const QByteArray to = QFile::encodeName(target);
    const QFileInfo old(target);
    // Nothing is at the target, not even a dangling link. RENAME_NOREPLACE refuses if something
    // appears there meanwhile; EINVAL means the flag is refused here, and a plain rename is used.
    if (!old.exists() && !old.isSymLink()) {
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0
            || (errno == EINVAL && ::rename(from.constData(), to.constData()) == 0))
            return true;
        *reason = lastSystemError();
        return false;
    }
    // The exchange swaps both names at once, so the old folder ends up at the replacement's path.
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_EXCHANGE) == 0) {
        *displaced = replacement;
        return true;
    }
    // No atomic exchange here (some file systems lack it): the old folder steps aside first, and back
    // should the new one not take its place.
    const QByteArray asideName = QFile::encodeName(aside);
    if (::rename(to.constData(), asideName.constData()) != 0) {
        *reason = lastSystemError();
        return false;
    }
    if (::rename(from.constData(), to.constData()) != 0) {
        *reason = lastSystemError();
        ::rename(asideName.constData(), to.constData());
        return false;
    }
    *displaced = aside;
    return true;
}

} // namespace FolderSwap
