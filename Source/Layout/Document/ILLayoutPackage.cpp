// ILLayout: keyed archiving and the layout package on disk.
//
// A layout package is a folder ("<name>.alayout"):
//   Data.plist               keyed archive (binary property list) whose root object is the ILLayout
//   QuickLook/Thumbnail.png  the first page, one pixel per point (left out for a layout without pages)
//   QuickLook/Preview.pdf    the unresolved pages, one PDF page each
//   Info.plist               the layout record's metadata (Scope, Name); not written by the layout, but
//                            carried over from the package it replaces
// Keys of the ILLayout object: "pages" (array of ILPageGraphic), "rows" (array of ILTableRowGraphic),
// "scope" (string), "layoutVersion" (64-bit integer); missing keys read as empty lists, no scope and 0.
//
// Writing never updates a package in place and never removes the old one before the new one is whole:
//   1. the complete new package is written into a fresh folder beside the target (same file system);
//   2. the old package's Info.plist is copied into it;
//   3. the new folder takes the target's name: an atomic exchange where the file system offers one
//      (renameat2 RENAME_EXCHANGE), else the old package is renamed aside and the new one renamed in
//      (and the old one renamed back when that fails);
//   4. only then is the old package removed.
#include "Layout/Document/ILLayout.h"

#include "Layout/Document/LayoutLog.h"
#include "Layout/Graphics/ILGraphicCoding.h"
#include "Layout/Graphics/INBezahlCodeGraphic.h"
#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Archive/KeyedUnarchiver.h"
#include "Platform/Undo/UndoManager.h"
#include "Storage/Package/FolderSwap.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QUuid>

#include <mutex>

const QString ILLayout::kClassName = QStringLiteral("ILLayout");
const QString ILLayout::kDataFileName = QStringLiteral("Data.plist");
const QString ILLayout::kQuickLookFolderName = QStringLiteral("QuickLook");
const QString ILLayout::kThumbnailFileName = QStringLiteral("Thumbnail.png");
const QString ILLayout::kPreviewFileName = QStringLiteral("Preview.pdf");
const QString ILLayout::kInfoFileName = QStringLiteral("Info.plist");

namespace {

const QString kPages = QStringLiteral("pages");
const QString kRows = QStringLiteral("rows");
const QString kScope = QStringLiteral("scope");
const QString kLayoutVersion = QStringLiteral("layoutVersion");

const QString kErrorDomain = QStringLiteral("ILLayoutErrorDomain");
enum ErrorCode { ReadErrorCode = 1, WriteErrorCode = 2 };

QString trPackage(const char *text)
{
    return QCoreApplication::translate("ILLayout", text);
}

void fail(Error *error, ErrorCode code, const QString &description)
{
    if (error)
        *error = Error(kErrorDomain, code, description);
}

bool writeFile(const QString &path, const QByteArray &data, Error *error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(data) == data.size() && file.commit())
        return true;
    fail(error, WriteErrorCode, trPackage("The file “%1” could not be written: %2").arg(path, file.errorString()));
    return false;
}

// A name beside `target` that nothing uses: "<dir>/.<name>.<tag>-<random>".
QString siblingPath(const QString &target, const char *tag)
{
    const QFileInfo info(target);
    return info.absolutePath() + QStringLiteral("/.") + info.fileName() + QLatin1Char('.') + QLatin1String(tag)
        + QLatin1Char('-') + QUuid::createUuid().toString(QUuid::Id128).left(12);
}

bool removePath(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

// Puts `replacement` at `target`; `displaced` receives whatever stood at `target` (to be removed by the
// caller). False, with everything as it was, when the swap cannot be made.
bool swapIntoPlace(const QString &replacement, const QString &target, QString &displaced, Error *error)
{
    QString reason;
    if (FolderSwap::swapIntoPlace(replacement, target, siblingPath(target, "old"), &displaced, &reason))
        return true;
    fail(error, WriteErrorCode, trPackage("The layout “%1” could not be saved: %2").arg(target, reason));
    return false;
}

} // namespace

class ILLayoutCoding
{
public:
    static ArchivablePtr decode(KeyedUnarchiver &unarchiver)
    {
        auto layout = ILLayout::make();
        // Decoding builds the layout; nothing of it is an edit to undo.
        layout->undoManager()->disableUndoRegistration();
        const auto pages = unarchiver.decodeArrayOfObjects<ILPageGraphic>(kPages);
        const auto rows = unarchiver.decodeArrayOfObjects<ILTableRowGraphic>(kRows);
        for (const auto &page : pages) {
            if (page->parent() || page->layout()) {
                unarchiver.failWithError(QStringLiteral("a page of a layout is also another graphic's child."));
                break;
            }
            layout->m_pages.push_back(page);
            page->setLayout(layout.get());
        }
        layout->m_rows.assign(rows.begin(), rows.end());
        layout->m_scope = unarchiver.decodeString(kScope);
        layout->m_layoutVersion = unarchiver.decodeInt64(kLayoutVersion);
        layout->undoManager()->enableUndoRegistration();
        if (unarchiver.hasError())
            return nullptr;
        return layout;
    }
};

void ILLayout::registerArchiveClasses(ArchiveClassRegistry &registry)
{
    ILGraphicCoding::registerArchiveClasses(registry);
    registry.registerClass(kClassName, &ILLayoutCoding::decode);
    registry.registerClass(INBezahlCodeGraphic::kClassName, &ILGraphicCoding::decode<INBezahlCodeGraphic>);
}

void ILLayout::ensureArchiveClassesRegistered()
{
    static std::once_flag once;
    std::call_once(once, [] { registerArchiveClasses(ArchiveClassRegistry::shared()); });
}

void ILLayout::encodeWithCoder(KeyedArchiver &archiver) const
{
    QVariantList pages;
    for (const PagePtr &page : m_pages)
        pages.append(QVariant::fromValue(ArchivablePtr(page)));
    QVariantList rows;
    for (const RowPtr &row : m_rows)
        rows.append(QVariant::fromValue(ArchivablePtr(row)));
    archiver.encodeObject(QVariant(pages), kPages);
    archiver.encodeObject(QVariant(rows), kRows);
    archiver.encodeString(m_scope, kScope);
    archiver.encodeInt64(m_layoutVersion, kLayoutVersion);
}

QByteArray ILLayout::archivedData(Error *error) const
{
    ensureArchiveClassesRegistered();
    return KeyedArchiver::archivedData(*this, error);
}

std::shared_ptr<ILLayout> ILLayout::fromArchivedData(const QByteArray &data, Error *error)
{
    ensureArchiveClassesRegistered();
    return KeyedUnarchiver::unarchivedObject<ILLayout>(data, error);
}

std::shared_ptr<ILLayout> ILLayout::readFromURL(const QString &path, Error *error)
{
    Error failure;
    std::shared_ptr<ILLayout> layout;
    QFile file(QDir(path).filePath(kDataFileName));
    if (!QFileInfo(path).isDir()) {
        failure = Error(kErrorDomain, ReadErrorCode, trPackage("The layout “%1” is not a layout package.").arg(path));
    } else if (!file.open(QIODevice::ReadOnly)) {
        failure = Error(kErrorDomain, ReadErrorCode,
                        trPackage("The layout “%1” could not be read: %2").arg(path, file.errorString()));
    } else {
        layout = fromArchivedData(file.readAll(), &failure);
    }
    if (!layout) {
        LayoutLog::error(QStringLiteral("Error: %1").arg(failure.localizedDescription()));
        if (error)
            *error = failure;
        return nullptr;
    }
    layout->setUrl(path);
    return layout;
}

QImage ILLayout::thumbnail() const
{
    if (m_pages.empty())
        return {};
    return m_pages.front()->bitmapRepresentation();
}

QByteArray ILLayout::PDFRepresentation(Error *error) const
{
    return ILGraphic::PDFDataForGraphics(std::vector<ILGraphic::Ptr>(m_pages.begin(), m_pages.end()), error);
}

bool ILLayout::writeToURL(const QString &path, Error *error)
{
    // Everything is made in memory first: a layout that cannot be archived touches no file.
    const QByteArray data = archivedData(error);
    if (data.isEmpty())
        return false;
    const QByteArray preview = PDFRepresentation(error);
    if (preview.isEmpty())
        return false;
    QByteArray thumbnailData;
    if (const QImage image = thumbnail(); !image.isNull()) {
        QBuffer buffer(&thumbnailData);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
    }

    const QString target = QFileInfo(path).absoluteFilePath();
    const QString fresh = siblingPath(target, "new");
    const QString quickLook = fresh + QLatin1Char('/') + kQuickLookFolderName;
    bool written = QDir().mkpath(quickLook);
    if (!written)
        fail(error, WriteErrorCode, trPackage("The folder “%1” could not be made.").arg(quickLook));
    written = written && writeFile(fresh + QLatin1Char('/') + kDataFileName, data, error)
        && writeFile(quickLook + QLatin1Char('/') + kPreviewFileName, preview, error)
        && (thumbnailData.isEmpty()
            || writeFile(quickLook + QLatin1Char('/') + kThumbnailFileName, thumbnailData, error));
    const QString oldInfo = target + QLatin1Char('/') + kInfoFileName;
    if (written && QFileInfo(oldInfo).isFile() && !QFile::copy(oldInfo, fresh + QLatin1Char('/') + kInfoFileName)) {
        fail(error, WriteErrorCode, trPackage("The metadata of the layout “%1” could not be kept.").arg(target));
        written = false;
    }
    QString displaced;
    if (!written || !swapIntoPlace(fresh, target, displaced, error)) {
        removePath(fresh);
        return false;
    }
    if (!displaced.isEmpty() && !removePath(displaced))
        LayoutLog::warning(QStringLiteral("The old layout package “%1” could not be removed.").arg(displaced));
    clearChangeCount();
    return true;
}
