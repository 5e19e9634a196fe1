/*
 * Imports an old database package into a new one. It picks the old store, clears the target
 * package by closing any open document, locking it and moving it to the Trash, then copies the
 * store. It converts each legacy layout file into a new layout file, then opens the new database.
 * There it turns layouts used by attachable entry types into attachment layouts and adds the
 * client report layout. Progress goes from 0 to 0.1 once the target is cleared, to 0.2 after the
 * copy, up to 1.0 over the layouts, and to 1 when finished.
 */
#include "Migration/Import/INDBV2ToV3Importer.h"

#include "Additions/ContextAdditions.h"
#include "Layout/Migration/INLayoutMigrationManager.h"
#include "Layout/Placeholders/ILPlaceholderCatalog.h"
#include "Layout/Records/MOLayoutContent.h"
#include "Migration/Layout/ILLayoutMigrationEditing.h"
#include "Migration/Layout/INLayoutMigration_Version5.h"
#include "Migration/Legacy/INLegacyLayoutArchive.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOLayout.h"
#include "Model/Identity/SPUniqueIDGenerator.h"
#include "Model/Parameters/ContextParameters.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/Migration/MigrationLog.h"
#include "Storage/Document/INDocumentController.h"
#include "Storage/Document/INPersistentDocument.h"
#include "Storage/Package/INDBDeviceLock.h"
#include "Storage/Package/INDBLocationCoordinator.h"
#include "Storage/Package/StorageFileSystem.h"
#include "Storage/Package/StoreCopy.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

const QString kStoreName = QStringLiteral("Ambrel.db");
const QString kSyncPackageExtension = QStringLiteral("ambrelsyncdb");
const QStringList kOldLayoutExtensions { QStringLiteral("ambrellayout"), QStringLiteral("invoicelayout") };
const QString kAttachmentScope = QStringLiteral("Attachment");

// The file path is added to the error's user info only when one is given.
bool importError(Error *error, const QString &description, const QString &path = {})
{
    QVariantMap userInfo;
    if (!path.isEmpty())
        userInfo.insert(Error::kFilePathKey, path);
    return Error::set(error, Error::kAppDomain, Error::kAppCode, description, userInfo);
}

// Placeholders of a document layout that, in an attachment layout, read the document it is attached to.
const ILLayoutMigrationEditing::ObjectAndKeyPaths &sourceEntryPaths()
{
    // Each entry maps a placeholder path to an object path and a key. For example
    // "entry.currency.code" becomes the object "entry.sourceEntry.currency" with the key "code".
    static const ILLayoutMigrationEditing::ObjectAndKeyPaths paths = {
        { QStringLiteral("entry.termOfPayment"), { QStringLiteral("entry.sourceEntry"), QStringLiteral("termOfPayment") } },
        { QStringLiteral("entry.totalQuantity"), { QStringLiteral("entry.sourceEntry"), QStringLiteral("totalQuantity") } },
        { QStringLiteral("entry.discountRate"), { QStringLiteral("entry.sourceEntry"), QStringLiteral("discountRate") } },
        { QStringLiteral("entry.discount"), { QStringLiteral("entry.sourceEntry"), QStringLiteral("discount") } },
        { QStringLiteral("entry.latestPaymentDate"),
          { QStringLiteral("entry.sourceEntry"), QStringLiteral("latestPaymentDate") } },
        { QStringLiteral("entry.currency.code"), { QStringLiteral("entry.sourceEntry.currency"), QStringLiteral("code") } },
        { QStringLiteral("entry.currency.name"), { QStringLiteral("entry.sourceEntry.currency"), QStringLiteral("name") } },
    };
    return paths;
}

// Every placeholder of the catalogue's "document.totals": "entry.<key path>" -> the source entry's.
ILLayoutMigrationEditing::ObjectAndKeyPaths totalsPaths(ManagedObjectContext &context)
{
    ILLayoutMigrationEditing::ObjectAndKeyPaths paths;
    const std::shared_ptr<ILPlaceholderCatalog> catalog = ILPlaceholderCatalog::catalogWithManagedObjectContext(context);
    // Without a catalogue no totals are remapped; the caller still gets an empty map.
    if (!catalog)
        return paths;
    for (const ILPlaceholderCatalog::PlaceholderPtr &placeholder :
         catalog->placeholdersForType(QStringLiteral("document.totals"))) {
        // A placeholder with key path k maps from "entry.k" to object "entry.sourceEntry" with key
        // k. Placeholders without a key path are skipped.
        if (!placeholder->keyPath().isEmpty())
            paths.insert(QStringLiteral("entry.") + placeholder->keyPath(),
                         { QStringLiteral("entry.sourceEntry"), placeholder->keyPath() });
    }
    return paths;
}

} // namespace

INDBV2ToV3Importer::INDBV2ToV3Importer(INDocumentServices services)
    : m_services(std::move(services))
{
    // Registers the version-5 layout migration in the constructor, before convertLayouts runs any
    // layout through the shared migration manager.
    INLayoutMigration_Version5::registerMigration();
}

void INDBV2ToV3Importer::setProgress(double progress)
{
    m_progress = progress;
    if (m_progressHandler)
        m_progressHandler(progress);
}

QStringList INDBV2ToV3Importer::databaseURLsForLocationURL(const QString &oldPackagePath)
{
    const QDir database(QDir(oldPackagePath).filePath(QStringLiteral("Database")));
    QList<QFileInfo> stores;
    // Each device subfolder of "Database" counts only if it holds a store file. A package without
    // that folder gives an empty list.
    for (const QString &device : database.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QFileInfo store(database.filePath(device + QLatin1Char('/') + kStoreName));
        if (store.isFile())
            stores.append(store);
    }
    // Newest store first. The stable sort keeps the directory listing's order for stores with the
    // same modification time.
    std::stable_sort(stores.begin(), stores.end(),
                     [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() > b.lastModified(); });
    QStringList paths;
    for (const QFileInfo &store : std::as_const(stores))
        paths.append(store.filePath());
    return paths;
}

bool INDBV2ToV3Importer::importFromURL(const QString &oldPackagePath, const QString &newPackagePath, Error *error)
{
    setProgress(0);
    UserDefaults &defaults = m_services.defaults ? *m_services.defaults : UserDefaults::standard();
    // The device ID chooses both the preferred old store and the new store's folder, so the
    // imported database belongs to this device.
    const QString device = SPUniqueIDGenerator::userDefaultsUniqueID(defaults);

    QString oldStore;
    if (QFileInfo(oldPackagePath).suffix() == kSyncPackageExtension) {
        const QString own = QDir(oldPackagePath).filePath(QStringLiteral("Database/%1/%2").arg(device, kStoreName));
        const QStringList stores = databaseURLsForLocationURL(oldPackagePath);
        // A sync package prefers this device's own store, else the most recently modified one.
        // When there is none, value(0) yields an empty path, which the check below refuses.
        oldStore = QFileInfo::exists(own) ? own : stores.value(0);
    } else {
        oldStore = QDir(oldPackagePath).filePath(kStoreName);
    }
    if (oldStore.isEmpty() || !QFileInfo(oldStore).isFile())
        return importError(error, QStringLiteral("“%1” holds no database to import.").arg(QFileInfo(oldPackagePath).fileName()),
                           oldPackagePath);
    // The new store always lies in the package's device folder, even when the old package kept its
    // store at the top level.
    const QString newStore = QDir(newPackagePath).filePath(QStringLiteral("Database/%1/%2").arg(device, kStoreName));

    if (QFileInfo::exists(newPackagePath)) {
        // A database open on the package must let go of it before it is replaced.
        if (INPersistentDocument *open = INDocumentController::sharedDocumentController().documentForPath(newPackagePath)) {
            if (!open->close(error))
                return false;
        }
        StorageFileSystem &fileSystem = m_services.fileSystem ? *m_services.fileSystem : StorageFileSystem::standard();
        // Another process with the package open would go on writing into a store in the Trash: refused.
        // The lock is held until the package is gone from its place.
        std::unique_ptr<INDBDeviceLock> lock;
        if (QFileInfo(newPackagePath).isDir()) {
            // Taking the device lock fails while another process holds the package, and that stops
            // the import before anything is moved. The lock is held only while the package is a
            // directory, and it is released at the end of this block, after the move.
            lock = INDBLocationCoordinator(newPackagePath, device, fileSystem).lockDevice(error);
            if (!lock)
                return false;
        }
        // The old package is moved to the Trash instead of being deleted, so it can still be
        // recovered.
        if (!fileSystem.moveToTrash(newPackagePath, nullptr, error))
            return false;
    }

    setProgress(0.1);
    if (!QDir().mkpath(QFileInfo(newStore).path()))
        return importError(error, QStringLiteral("The folder of the new database could not be made."), newPackagePath);
    if (!StoreCopy::copyStore(oldStore, newStore, error))
        return false;

    setProgress(0.2);
    // Layouts are converted first because fixAttachmentLayouts skips a record whose layout package
    // is missing from the new package.
    return convertLayouts(oldPackagePath, newPackagePath, error) && finishDatabase(newPackagePath, error);
}

bool INDBV2ToV3Importer::convertLayouts(const QString &oldPackagePath, const QString &newPackagePath, Error *error)
{
    const QDir layouts(QDir(newPackagePath).filePath(QStringLiteral("Layouts")));
    if (!QDir().mkpath(layouts.path()))
        return importError(error, QStringLiteral("The layouts folder of the new database could not be made."),
                           layouts.path());
    const QDir oldLayouts(QDir(oldPackagePath).filePath(QStringLiteral("Layouts")));
    const QFileInfoList items = oldLayouts.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    // The layouts share 0.8 of the progress. With 4 entries each step adds 0.2, giving 0.4, 0.6,
    // 0.8 and 1.0. Entries that are not layouts still take their step.
    const double step = items.isEmpty() ? 0 : 0.8 / double(items.size());
    double progress = 0.2;
    for (const QFileInfo &item : items) {
        if (kOldLayoutExtensions.contains(item.suffix())) {
            QFile file(item.filePath());
            Error readError;
            std::shared_ptr<ILLayout> layout;
            if (file.open(QIODevice::ReadOnly))
                layout = INLegacyLayoutArchive::layoutFromArchivedData(file.readAll(), &readError);
            else
                readError = Error(Error::kAppDomain, Error::kAppCode, file.errorString());
            // A layout that cannot be read is logged and skipped. A failed migration or a failed
            // write stops the whole import.
            if (!layout) {
                // One damaged layout does not keep the database from being imported.
                MigrationLog::warning(QStringLiteral("The layout “%1” could not be read and was left out: %2")
                                          .arg(item.fileName(), readError.localizedDescription()));
            } else {
                if (!INLayoutMigrationManager::sharedManager().runMigrationForLayout(*layout, error))
                    return false;
                // The old extension is replaced: "Invoice.invoicelayout" becomes
                // "Invoice.alayout".
                const QString target = layouts.filePath(item.completeBaseName() + QStringLiteral(".alayout"));
                if (!layout->writeToURL(target, error))
                    return false;
            }
        }
        progress += step;
        setProgress(progress);
    }
    return true;
}

bool INDBV2ToV3Importer::finishDatabase(const QString &newPackagePath, Error *error)
{
    INPersistentDocument document(m_services);
    // The new package is opened as a document so the converted layouts can be changed through its
    // object context.
    if (!document.open(newPackagePath, error))
        return false;
    ManagedObjectContext &context = *document.managedObjectContext();
    if (!fixAttachmentLayouts(context, error))
        return false;
    MOLayout *clientReport = MOLayoutContent::insertNewLayoutFromBundle(QStringLiteral("ClientReport"), context, error);
    if (!clientReport)
        return false;
    // The new client report layout is stored as the context parameter "INLayoutClientReport".
    ContextParameters::setParameterObjectValue(context, clientReport->toVariant(), QStringLiteral("INLayoutClientReport"));
    if (!document.close(error))
        return false;
    setProgress(1);
    return true;
}

bool INDBV2ToV3Importer::fixAttachmentLayouts(ManagedObjectContext &context, Error *error)
{
    ILLayoutMigrationEditing::ObjectAndKeyPaths totals;
    bool totalsRead = false;
    // Handles each layout with the "Entry" scope; only one that some attachable entry type uses is
    // changed.
    for (MOLayout *record : MOLayoutContent::layoutsByScope(QStringLiteral("Entry"), context)) {
        QList<MOEntryType *> attachable;
        const QList<MOEntryType *> types = record->entryTypes();
        for (MOEntryType *type : types) {
            if (type->isAttachable())
                attachable.append(type);
        }
        if (attachable.isEmpty())
            continue;
        // A record whose package did not come along (its old file was missing or damaged) has nothing to
        // convert; the database is imported all the same.
        if (!QFileInfo(record->path()).isDir()) {
            MigrationLog::warning(QStringLiteral("The layout “%1” has no package; its attachment layout was not made.")
                                      .arg(record->fileName()));
            continue;
        }
        MOLayout *target = record;
        // Some types are not attachable, so a copy of the record becomes the attachment layout and
        // keeps the original's name. When every type is attachable, the record is converted in
        // place.
        if (attachable.size() < types.size()) {
            // The document types that are not attachable keep the record as it is.
            target = MOLayoutContent::importFromURL(record->path(), context, error);
            if (!target)
                return importError(error, QStringLiteral("The layout “%1” could not be copied.").arg(record->fileName()),
                                   record->path());
            target->setName(record->name());
        }
        const std::shared_ptr<ILLayout> layout = MOLayoutContent::loadLayout(*target, error);
        if (!layout)
            return false;
        // The totals map is built from the catalogue at most once, and only when some layout needs
        // it.
        if (!totalsRead) {
            totals = totalsPaths(context);
            totalsRead = true;
        }
        layout->setScope(kAttachmentScope);
        // The fixed source-entry paths are replaced first, then the catalogue's totals.
        ILLayoutMigrationEditing::replaceObjectAndKeyPaths(*layout, sourceEntryPaths());
        ILLayoutMigrationEditing::replaceObjectAndKeyPaths(*layout, totals);
        // The layout file is written before the record's scope and metadata change. The types are
        // pointed at the target only after both writes succeed.
        if (!layout->writeToURL(target->path(), error))
            return false;
        target->setScope(kAttachmentScope);
        if (!MOLayoutContent::writeMetadata(*target, error))
            return false;
        for (MOEntryType *type : std::as_const(attachable))
            type->setLayout(target);
    }
    return true;
}
