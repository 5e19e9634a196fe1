/*
 * Checks and installs a layout that is handed in as a file or a folder. importLayoutFile sends a
 * single archived file to importArchivedLayout. That function reads the file within
 * kMaxArchiveBytes, decodes and migrates it, writes it as a current package into a temporary
 * folder, and copies that package in. Anything else must first pass checkPackage, which checks
 * size, entry count, depth, links, special files and a readable layout of a known scope, before
 * copyIn. Every refusal goes through refuse, which puts the file's name and the reason into
 * *error; the bool checks return its result directly.
 */
#include "Workbench/Layouts/INLayoutFileImport.h"

#include "Layout/Document/ILLayout.h"
#include "Layout/Migration/INLayoutMigrationManager.h"
#include "Layout/Paper/LayoutScope.h"
#include "Layout/Records/MOLayoutContent.h"
#include "Migration/Legacy/INLegacyLayoutArchive.h"
#include "Model/Entities/MOLayout.h"
#include "Platform/Foundation/StringTables.h"
#include "Workbench/WorkbenchLog.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

bool refuse(Error *error, const QString &path, const QString &reason)
{
    // The message holds only the file name, while the full path is kept in the error's file-path
    // entry.
    return Error::set(error, Error::kAppDomain, Error::kAppCode,
                      localizedAppString(QStringLiteral("The layout “%1” cannot be imported: %2"))
                          .arg(QFileInfo(path).fileName(), reason),
                      { { Error::kFilePathKey, path } });
}

// A decoded layout of a scope the application knows (or of none, which the user sets later).
bool checkLayout(const std::shared_ptr<ILLayout> &layout, const QString &path, const Error &decodeError, Error *error)
{
    // When decoding gave no error of its own, a generic "holds no layout" reason is used instead.
    if (!layout)
        return refuse(error, path,
                      decodeError.isNull() ? localizedAppString(QStringLiteral("it holds no layout."))
                                           : decodeError.localizedDescription());
    // An empty scope passes here. Only a named scope that is missing from allLayoutScopes is
    // refused.
    if (!layout->scope().isEmpty() && !LayoutScope::allLayoutScopes().contains(layout->scope()))
        return refuse(error, path, localizedAppString(QStringLiteral("its kind “%1” is not known.")).arg(layout->scope()));
    return true;
}

// The record made from the package at `packagePath` (checked), its scope taken from `layout` when the
// package's metadata named none.
MOLayout *copyIn(const QString &packagePath, const ILLayout &layout, ManagedObjectContext &context, Error *error)
{
    Error failure;
    // importFromURL can fail without setting an error. The "file is gone" reason is supplied in
    // that case, so the caller always gets a message.
    MOLayout *record = MOLayoutContent::importFromURL(packagePath, context, &failure);
    if (!record) {
        if (failure.isNull())
            refuse(&failure, packagePath, localizedAppString(QStringLiteral("the file is gone.")));
        Error::set(error, failure);
        return nullptr;
    }
    // The scope is taken from the decoded layout only when the new record has none; a record with
    // its own scope keeps it.
    if (record->scope().isEmpty() && !layout.scope().isEmpty()) {
        record->setScope(layout.scope());
        // The package says it too, so that another database importing it agrees.
        if (!MOLayoutContent::writeMetadata(*record, &failure))
            WorkbenchLog::warning(failure.localizedDescription());
    }
    return record;
}

MOLayout *importArchivedLayout(const QString &path, ManagedObjectContext &context, Error *error)
{
    const QFileInfo info(path);
    // The size is checked before opening, so a file already over the limit is refused unread.
    if (info.size() > INLayoutFileImport::kMaxArchiveBytes) {
        refuse(error, path, localizedAppString(QStringLiteral("it is larger than any layout.")));
        return nullptr;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        refuse(error, path, file.errorString());
        return nullptr;
    }
    // Read no more than the limit, should the file grow meanwhile.
    const QByteArray data = file.read(INLayoutFileImport::kMaxArchiveBytes + 1);
    if (data.size() > INLayoutFileImport::kMaxArchiveBytes) {
        refuse(error, path, localizedAppString(QStringLiteral("it is larger than any layout.")));
        return nullptr;
    }
    Error decodeError;
    const std::shared_ptr<ILLayout> layout = INLegacyLayoutArchive::layoutFromArchivedData(data, &decodeError);
    if (!checkLayout(layout, path, decodeError, error))
        return nullptr;
    Error failure;
    // The decoded layout is brought to the current layout version before it is written as a
    // package.
    if (!INLayoutMigrationManager::sharedManager().runMigrationForLayout(*layout, &failure)) {
        refuse(error, path, failure.localizedDescription());
        return nullptr;
    }
    // Written as a current package in a folder of its own, then copied in as any package is.
    QTemporaryDir folder;
    // The package is named after the file's complete base name, plus the package extension.
    const QString package = folder.filePath(info.completeBaseName() + QLatin1Char('.') + MOLayoutContent::kPackageExtension);
    // If the folder is invalid, writeToURL is never called and failure stays empty, so the
    // folder's own error text is given instead.
    if (!folder.isValid() || !layout->writeToURL(package, &failure)) {
        refuse(error, path, failure.isNull() ? folder.errorString() : failure.localizedDescription());
        return nullptr;
    }
    return copyIn(package, *layout, context, error);
}

} // namespace

namespace INLayoutFileImport {

bool checkPackage(const QString &path, Error *error)
{
    const QFileInfo info(path);
    // The path itself must be a directory and not a link.
    if (info.isSymLink() || !info.isDir())
        return refuse(error, path, localizedAppString(QStringLiteral("it is not a layout package.")));
    const QString root = QDir(path).absolutePath();
    qint64 entries = 0;
    qint64 bytes = 0;
    // Hidden and system entries are included so that nothing escapes the counts and the link
    // check. Subdirectories walks the whole tree.
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo entry = it.fileInfo();
        // A link could make the copy reach files outside the package.
        if (entry.isSymLink())
            return refuse(error, path, localizedAppString(QStringLiteral("it holds a link (“%1”).")).arg(entry.fileName()));
        // Directories count as entries too, so a tree of many empty folders is bounded as well.
        if (++entries > kMaxPackageEntries)
            return refuse(error, path, localizedAppString(QStringLiteral("it holds more files than any layout.")));
        // Depth is the number of slashes in the path relative to the root: "a/b/c.png" has 2. An
        // entry with 16 or more slashes is refused.
        if (QDir(root).relativeFilePath(entry.absoluteFilePath()).count(QLatin1Char('/')) >= kMaxPackageDepth)
            return refuse(error, path, localizedAppString(QStringLiteral("its folders are nested too deeply.")));
        // Sizes are summed over files only, across the whole tree, and compared after each one.
        if (entry.isFile()) {
            bytes += entry.size();
            if (bytes > kMaxPackageBytes)
                return refuse(error, path, localizedAppString(QStringLiteral("it is larger than any layout.")));
        } else if (!entry.isDir()) {
            return refuse(error, path, localizedAppString(QStringLiteral("it holds something that is not a file (“%1”)."))
                                           .arg(entry.fileName()));
        }
    }
    Error decodeError;
    // The layout's data file must also fit the archive limit, apart from the package total.
    const QString data = QDir(root).filePath(ILLayout::kDataFileName);
    if (QFileInfo(data).size() > kMaxArchiveBytes)
        return refuse(error, path, localizedAppString(QStringLiteral("it is larger than any layout.")));
    // The layout is read and judged by the same rules as an archived layout: present, and of a
    // known scope or none.
    return checkLayout(ILLayout::readFromURL(root, &decodeError), path, decodeError, error);
}

MOLayout *importLayoutFile(const QString &path, ManagedObjectContext &context, Error *error)
{
    const QFileInfo info(path);
    if (!info.exists()) {
        refuse(error, path, localizedAppString(QStringLiteral("the file does not exist.")));
        return nullptr;
    }
    // Only a plain, non-link file with the archived suffix, in any letter case, takes the archive
    // path. A folder of that name goes through checkPackage like any package.
    if (info.isFile() && !info.isSymLink()
        && info.suffix().compare(QLatin1String("ambrellayout"), Qt::CaseInsensitive) == 0)
        return importArchivedLayout(path, context, error);
    if (!checkPackage(path, error))
        return nullptr;
    Error decodeError;
    // The package is read again so that copyIn has the scope to fill in when the package's
    // metadata names none.
    const std::shared_ptr<ILLayout> layout = ILLayout::readFromURL(path, &decodeError);
    return layout ? copyIn(path, *layout, context, error) : nullptr;
}

} // namespace INLayoutFileImport
