/*
 * Reads, builds and writes layout packages, which are maps of plain file names to contents stored
 * as a zlib-compressed binary property list. fromData checks the size, inflates with a cap, and
 * accepts only a dictionary whose values are all data and whose keys pass isAcceptableFileName;
 * readFromFile adds a file-size check and remembers the path. addFile and addFileWithContents
 * apply the same name rule when building, while data, writeToFile and unpackInto turn the map back
 * into bytes or files.
 */
#include "LayoutDesigner/Depot/VQPackage.h"

#include "Additions/DataZLib.h"
#include "Platform/Archive/PropertyList.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

const QString VQPackage::kErrorDomain = QStringLiteral("VQPackageErrorDomain");

namespace {

// Fills *error through Error::set and passes on its return value, which the bool methods below
// return directly.
bool fail(Error *error, int code, const QString &description)
{
    return Error::set(error, VQPackage::kErrorDomain, code, description);
}

} // namespace

// Refuses empty names, both path separators, any ".." (so "a..b" as well) and NUL; "Layout.plist"
// passes, while "sub/x" and ".." fail.
bool VQPackage::isAcceptableFileName(const QString &name)
{
    return !name.isEmpty() && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
        && !name.contains(QStringLiteral("..")) && !name.contains(QChar(0));
}

std::optional<VQPackage> VQPackage::readFromFile(const QString &path, Error *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        fail(error, Unreadable, QObject::tr("The layout package could not be opened: %1").arg(file.errorString()));
        return std::nullopt;
    }
    // The size is checked before readAll, so an oversize file is never loaded into memory.
    if (file.size() > kMaxFileSize) {
        fail(error, TooLarge, QObject::tr("The layout package is too large."));
        return std::nullopt;
    }
    std::optional<VQPackage> package = fromData(file.readAll(), error);
    if (package)
        package->m_path = path;
    return package;
}

std::optional<VQPackage> VQPackage::fromData(const QByteArray &data, Error *error)
{
    const QString notAPackage = QObject::tr("The file is not a layout package.");
    // Empty input gets the code NotAPackage and oversize input gets TooLarge, both with the same
    // generic description.
    if (data.isEmpty() || data.size() > kMaxFileSize) {
        fail(error, data.isEmpty() ? NotAPackage : TooLarge, notAPackage);
        return std::nullopt;
    }
    // kMaxInflatedSize (256 MiB) is passed as the inflation limit; a failed inflation or an empty
    // result both mean the bytes are not a package.
    const std::optional<QByteArray> inflated = DataZLib::zlibInflate(data, kMaxInflatedSize);
    if (!inflated || inflated->isEmpty()) {
        fail(error, NotAPackage, notAPackage);
        return std::nullopt;
    }
    const QVariant root = PropertyList::fromData(*inflated);
    if (root.typeId() != QMetaType::QVariantMap) {
        fail(error, NotAPackage, notAPackage);
        return std::nullopt;
    }
    VQPackage package;
    const QVariantMap map = root.toMap();
    // The whole dictionary must pass: the first value that is not data, or the first refused name,
    // rejects the package, so a partly valid package is never returned.
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (it.value().typeId() != QMetaType::QByteArray) {
            fail(error, NotAPackage, notAPackage);
            return std::nullopt;
        }
        if (!isAcceptableFileName(it.key())) {
            fail(error, RefusedName, QObject::tr("The layout package holds a file named “%1”, which is refused.").arg(it.key()));
            return std::nullopt;
        }
        package.m_files.insert(it.key(), it.value().toByteArray());
    }
    return package;
}

bool VQPackage::addFileWithContents(const QByteArray &data, const QString &name)
{
    if (!isAcceptableFileName(name))
        return false;
    // A null QByteArray removes the entry, while an empty but non-null one is stored as an empty
    // file.
    if (data.isNull())
        m_files.remove(name);
    else
        m_files.insert(name, data);
    return true;
}

bool VQPackage::addFile(const QString &path, Error *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return fail(error, Unreadable, QObject::tr("The file could not be read: %1").arg(file.errorString()));
    // The stored name is the last path component, so "/tmp/a/b.txt" is stored as "b.txt"; a false
    // from addFileWithContents becomes RefusedName.
    return addFileWithContents(file.readAll(), QFileInfo(path).fileName())
        || fail(error, RefusedName, QObject::tr("The file name is refused."));
}

QByteArray VQPackage::data(Error *error) const
{
    QVariantMap map;
    for (auto it = m_files.begin(); it != m_files.end(); ++it)
        map.insert(it.key(), it.value());
    // An empty plist counts as failure and returns with whatever error toData set.
    const QByteArray plist = PropertyList::toData(map, PropertyList::Format::Binary, error);
    if (plist.isEmpty())
        return {};
    const std::optional<QByteArray> deflated = DataZLib::zlibDeflate(plist);
    if (!deflated) {
        fail(error, Unreadable, QObject::tr("The layout package could not be compressed."));
        return {};
    }
    return *deflated;
}

bool VQPackage::writeToFile(const QString &path, Error *error) const
{
    const QByteArray bytes = data(error);
    if (bytes.isEmpty())
        return false;
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves any existing file as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return fail(error, Unreadable, QObject::tr("The layout package could not be written: %1").arg(file.errorString()));
    return true;
}

// Files are written in key order; a failure stops the loop and leaves the files already written in
// place.
bool VQPackage::unpackInto(const QString &folder, Error *error) const
{
    const QDir dir(folder);
    for (auto it = m_files.begin(); it != m_files.end(); ++it) {
        // Checked on reading too; a package built in memory passes here as well.
        if (!isAcceptableFileName(it.key()))
            return fail(error, RefusedName, QObject::tr("The file name “%1” is refused.").arg(it.key()));
        QSaveFile file(dir.filePath(it.key()));
        if (!file.open(QIODevice::WriteOnly) || file.write(it.value()) != it.value().size() || !file.commit())
            return fail(error, Unreadable, QObject::tr("The file could not be written: %1").arg(file.errorString()));
    }
    return true;
}
