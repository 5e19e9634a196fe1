/*
 * Copies a folder tree by recursion over copyItem: files are copied with QFile, folders are made
 * with mkdir and walked including hidden and system entries, and anything else is logged and
 * skipped. A set of the canonical paths of the folders being walked stops links that lead back
 * into one of them.
 */
#include "Storage/Package/FolderCopy.h"

#include "Storage/StorageLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

namespace {

bool copyError(Error *error, const QString &path, const QString &detail)
{
    return Error::set(error, Error::kAppDomain, Error::kAppCode,
                      QStringLiteral("“%1” could not be copied: %2").arg(path, detail),
                      { { Error::kFilePathKey, path } });
}

bool copyItem(const QFileInfo &source, const QString &target, QSet<QString> &parents, Error *error)
{
    if (source.isFile()) {
        QFile file(source.absoluteFilePath());
        if (!file.copy(target))
            return copyError(error, source.absoluteFilePath(), file.errorString());
        return true;
    }
    if (!source.isDir()) {
        StorageLog::warning(QStringLiteral("Not copied, neither file nor folder: %1").arg(source.absoluteFilePath()));
        return true;
    }
    const QString canonical = source.canonicalFilePath();
    // Canonical paths resolve links, so a link pointing to an ancestor matches its entry here and
    // is skipped rather than walked forever.
    if (parents.contains(canonical)) {
        StorageLog::warning(
            QStringLiteral("Not copied, the folder links back into itself: %1").arg(source.absoluteFilePath()));
        return true;
    }
    if (!source.isReadable())
        return copyError(error, source.absoluteFilePath(), QStringLiteral("the folder cannot be read."));
    // mkdir fails when the target already exists, and QFile::copy fails onto an existing file, so
    // nothing is overwritten.
    if (!QDir().mkdir(target))
        return copyError(error, source.absoluteFilePath(),
                         QStringLiteral("the folder “%1” could not be made.").arg(target));
    parents.insert(canonical);
    const QFileInfoList children
        = QDir(source.absoluteFilePath())
              .entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo &child : children) {
        if (!copyItem(child, target + QLatin1Char('/') + child.fileName(), parents, error))
            return false;
    }
    // The set holds only the current chain of ancestors, so the same folder reached twice through
    // sibling links is copied each time.
    parents.remove(canonical);
    return true;
}

} // namespace

namespace FolderCopy {

bool copyFolder(const QString &source, const QString &target, Error *error)
{
    QSet<QString> parents;
    return copyItem(QFileInfo(source), target, parents, error);
}

} // namespace FolderCopy
