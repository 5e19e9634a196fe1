#include "Storage/Document/INPersistentDocument.h"

#include "Model/Derived/INKeptBalance.h"
#include "Model/Derived/INKeptStock.h"
#include "Model/Entities/ClientDefaults.h"
#include "Model/Identity/SPUniqueIDGenerator.h"
#include "Platform/Archive/PropertyList.h"
#include "Platform/Core/Assert.h"
#include "Platform/Foundation/OffMainThread.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ObjectStoreError.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/StoreIntegrityCheck.h"
#include "Storage/Background/INCoreDataBackgroundPerformer.h"
#include "Storage/Background/KeptFiguresInBackground.h"
#include "Storage/Backup/INDBBackupManager.h"
#include "Storage/Defaults/INDBDefaults.h"
#include "Storage/Document/INDocumentController.h"
#include "Storage/Document/INDocumentHTTPService.h"
#include "Storage/Document/INDocumentParams.h"
#include "Storage/Package/INDBDeviceLock.h"
#include "Storage/Package/INDBLocationCoordinator.h"
#include "Storage/Package/PackagePaths.h"
#include "Storage/Package/StorageFileSystem.h"
#include "Storage/StorageLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QScopeGuard>

const QString INPersistentDocument::kStartHTTPServerKey = QStringLiteral("INStartHTTPServer");
const QString INPersistentDocument::kMakesBackupOnCloseKey = QStringLiteral("INMakesBackupOnClose");
const QString INPersistentDocument::kIncludesFilesOnBackupKey = QStringLiteral("INIncludesFilesOnBackup");
const QString INPersistentDocument::kBackupFileLimitKey = QStringLiteral("INBackupFileLimit");
const QString INPersistentDocument::kMailUseAmbrelKey = QStringLiteral("INMailUseAmbrel");
const QString INPersistentDocument::kStoreOwnerEntityName = QStringLiteral("StoreOwner");
const QString INPersistentDocument::kCompanyKey = QStringLiteral("company");

namespace {

bool documentError(Error *error, const QString &text, const QString &path)
{
    return Error::set(error, Error::kAppDomain, Error::kAppCode, text, { { Error::kFilePathKey, path } });
}

bool isMissing(const QVariant &value)
{
    return !value.isValid() || value.isNull();
}

// Before anything lists clients: the lists join the stored defaults, which a file written before they were
// kept at every save may lack. A failure is no reason to refuse the database (reading repairs each client
// on its own); the next open tries again. It runs once per such file and takes a while for many clients:
// whatever watches the open's migration watches it too.
void storeClientDefaults(const std::shared_ptr<PersistentStoreCoordinator> &coordinator,
                         const ClientDefaults::Progress &progress)
{
    ManagedObjectContext context;
    context.setUndoManager(nullptr);
    context.setPersistentStoreCoordinator(coordinator);
    Error error;
    if (!ClientDefaults::storeMissing(context, &error, progress))
        StorageLog::error(QStringLiteral("Error storing the clients' defaults: %1").arg(error.toString()));
}

} // namespace

INPersistentDocument::INPersistentDocument(INDocumentServices services, QObject *parent)
    : QObject(parent)
    , m_services(std::move(services))
{
    if (!m_services.backupManager)
        m_services.backupManager = &INDBBackupManager::sharedManager();
    if (!m_services.defaults)
        m_services.defaults = &UserDefaults::standard();
    if (!m_services.fileSystem)
        m_services.fileSystem = &StorageFileSystem::standard();
    m_saveTimer.setSingleShot(true);
    m_saveTimer.setInterval(0);
    connect(&m_saveTimer, &QTimer::timeout, this, [this] { saveScheduledChanges(); });
}

INPersistentDocument::~INPersistentDocument()
{
    Error error;
    if (!closeSaving(&error)) {
        // Nobody is left to keep the document open for: the user must learn what was not saved.
        StorageLog::error(QStringLiteral("Error: %1").arg(error.toString()));
        presentError(
            Error(Error::kAppDomain, Error::kAppCode,
                  localizedAppString(QStringLiteral("The last changes to “%1” could not be saved and are "
                                                    "lost: %2"))
                      .arg(QFileInfo(m_filePath).completeBaseName(), error.localizedDescription()),
                  { { Error::kFilePathKey, m_filePath }, { Error::kUnderlyingErrorKey, QVariant::fromValue(error) } }));
        tearDown();
    }
    if (m_controller)
        m_controller->removeDocument(this);
}

bool INPersistentDocument::open(const QString &packagePath, Error *error)
{
    AMBREL_ASSERT(!isOpen(), "A document opens once");
    AMBREL_ASSERT(m_services.model, "A document needs the data model");
    m_filePath = QDir::cleanPath(QFileInfo(packagePath).absoluteFilePath());
    const QFileInfo package(m_filePath);
    if (!package.exists() && !package.isSymLink())
        QDir().mkpath(m_filePath);
    if (!QFileInfo(m_filePath).isDir())
        return documentError(
            error,
            localizedAppString(QStringLiteral("“%1” is not a database: it is no folder.")).arg(package.fileName()),
            m_filePath);

    // Whatever fails from here on leaves nothing open or locked.
    auto undo = qScopeGuard([this] { tearDown(); });

    const QString deviceID = SPUniqueIDGenerator::userDefaultsUniqueID(*m_services.defaults);
    m_location = std::make_unique<INDBLocationCoordinator>(m_filePath, deviceID, *m_services.fileSystem);
    m_lock = m_location->lockDevice(error);
    if (!m_lock)
        return false;

    // Only a new package (no database id yet, no store of any device) gets a new store; an existing
    // database whose stores are gone is an error, never a new empty database in their place. So is a
    // folder that holds files but neither: a damaged or half-made package.
    const bool isNewPackage
        = !QFileInfo::exists(m_location->infoDictionaryPath()) && m_location->databasePaths().isEmpty();
    if (isNewPackage && m_location->holdsFiles())
        return documentError(error,
                             localizedAppString(QStringLiteral("“%1” is no database or a damaged one: it holds "
                                                               "files, but neither a database id nor data."))
                                 .arg(package.fileName()),
                             m_filePath);
    Error infoError;
    if (!m_location->ensureInfoDictionary(&infoError))
        StorageLog::error(QStringLiteral("Error: %1").arg(infoError.toString()));
    const QString storePath = m_location->databasePath();

    m_syncManager = m_services.makeSyncManager ? m_services.makeSyncManager() : nullptr;
    if (!m_syncManager)
        m_syncManager = std::make_unique<SPSyncManager>();
    m_syncManager->setDelegate(this);
    m_syncManager->setSyncDataSource(m_filePath, deviceID, double(kDatabaseVersion));

    if (!ensureDatabasePath(error))
        return false;
    if (!isNewPackage && !QFileInfo::exists(storePath))
        return documentError(error,
                             localizedAppString(QStringLiteral("The database “%1” has no data: its store “%2” is "
                                                               "missing."))
                                 .arg(m_location->name(), storePath),
                             storePath);
    if (!checkStoreVersion(storePath, error))
        return false;

    m_storeCoordinator = std::make_shared<PersistentStoreCoordinator>(m_services.model);
    Error storeError;
    // A file not closed cleanly is checked once the window shows (startStoreChecks), not before.
    if (!m_storeCoordinator->addPersistentStore(storePath, &storeError, true)) {
        offerBackupForDamagedStore(storeError);
        return Error::set(error, storeError);
    }
    storeClientDefaults(m_storeCoordinator, m_services.migrationProgress);
    std::weak_ptr<PersistentStoreCoordinator> open = m_storeCoordinator;
    m_location->setStoreCopier([open](const QString &target, Error *copyError) {
        const std::shared_ptr<PersistentStoreCoordinator> coordinator = open.lock();
        return coordinator ? coordinator->copyStore(target, copyError)
                           : documentError(copyError, QStringLiteral("The database is closed."), target);
    });
    m_context = std::make_unique<ManagedObjectContext>();
    m_context->setPersistentStoreCoordinator(m_storeCoordinator);

    m_syncManager->setDatabaseDataSource(m_context.get());
    m_syncManager->syncAfterDelay(kFirstSyncDelaySeconds);
    startObservingManagedObjectContext();
    setupParams();

    // A file not found sound whole since its last write is checked whole once the window is idle.
    m_storeDamage.clear();
    m_uncleanCheckPending = m_storeCoordinator->checksUncleanFile();
    m_fullCheckTakenIn = false;
    m_fullCheckPending = !m_storeCoordinator->wasCheckedWhole();
    startKeepingMissingFigures();

    if (shouldStartHTTPServerOnOpen() && m_services.httpService) {
        Error serverError;
        if (!m_services.httpService->startServer(*m_context, *m_location, &serverError))
            StorageLog::error(QStringLiteral("Error: %1").arg(serverError.toString()));
    }
    undo.dismiss();
    return true;
}

void INPersistentDocument::offerBackupForDamagedStore(const Error &storeError)
{
    const bool damaged = storeError.domain() == ObjectStoreError::kDomain
        && (storeError.code() == ObjectStoreError::Damaged || storeError.code() == ObjectStoreError::CannotOpen);
    if (!damaged || !m_services.offerBackupForDamagedStore)
        return;
    m_services.offerBackupForDamagedStore(m_filePath, m_services.backupManager->newestBackupForLocation(*m_location),
                                          storeError);
}

void INPersistentDocument::startKeepingMissingFigures()
{
    // The inventory lists by stock left; the clients' status filters read the documents' balances. A file
    // written before they were kept, or whose figures a change cleared, lacks some: they are computed
    // beside the user's work (a store of 100,000 documents takes a while), and until then the lists
    // compute what is unknown.
    std::vector<KeptFiguresRepair::Repair> repairs;
    for (auto missing : { &INKeptStock::missingFigures, &INKeptBalance::missingFigures }) {
        if (std::optional<KeptFiguresRepair::Repair> repair = missing(*m_services.model))
            repairs.push_back(std::move(*repair));
    }
    if (repairs.empty())
        return;
    m_keptFigures = std::make_unique<KeptFiguresInBackground>(*m_context, std::move(repairs));
    connect(m_keptFigures.get(), &KeptFiguresInBackground::finished, this, &INPersistentDocument::keptFiguresKept);
    startKeepingMissingFiguresWhenChecked();
}

bool INPersistentDocument::checksStorePending() const
{
    return m_uncleanCheckPending || isCheckingUncleanStore() || isCheckingStoreWhole();
}

void INPersistentDocument::startKeepingMissingFiguresWhenChecked()
{
    // Not beside the full check: a page's save holds the window's connection until its commit, and a commit
    // in the background waits for the check's table reads (seconds), so the window waited as long. Not before
    // the quick check of an unclean file either: it makes the figures another program left stale null when
    // it ends, which would undo those computed meanwhile. A damaged file is left as it is.
    if (m_keptFigures && !checksStorePending() && m_storeDamage.isEmpty())
        m_keptFigures->start();
}

bool INPersistentDocument::isKeepingMissingFigures() const
{
    return m_keptFigures && (m_keptFigures->isRunning() || checksStorePending());
}

bool INPersistentDocument::isCheckingStoreWhole() const
{
    return m_fullCheckPending || (m_fullCheck && !m_fullCheckTakenIn);
}

void INPersistentDocument::startStoreChecks()
{
    if (!isOpen())
        return;
    m_storeCoordinator->startIntegrityCheck();
    // The check of a file not closed cleanly is told in the window while it runs, and damage it finds at once.
    if (std::exchange(m_uncleanCheckPending, false)) {
        m_uncleanCheck = m_storeCoordinator->pendingIntegrityCheck();
        if (m_uncleanCheck) {
            emit storeCheckChanged();
            m_uncleanCheck->whenDone([this] {
                QMetaObject::invokeMethod(this, [this] { uncleanCheckFinished(); }, Qt::QueuedConnection);
            });
        }
    }
    startFullIntegrityCheck();
}

void INPersistentDocument::uncleanCheckFinished()
{
    const std::shared_ptr<StoreIntegrityCheck> check = std::exchange(m_uncleanCheck, nullptr);
    if (!check)
        return;
    emit storeCheckChanged();
    const StoreIntegrityCheck::Verdict verdict = check->verdict();
    if (verdict.known && !verdict.finding.isEmpty())
        storeFoundDamaged(verdict.finding);
    startKeepingMissingFiguresWhenChecked();
}

void INPersistentDocument::startFullIntegrityCheck()
{
    // The quick check reads every page but does not compare indexes with their tables; that costs several
    // times as much and runs here, beside the user's work, before anything is backed up. A file such a
    // check found sound, which nothing has touched since, is not checked again.
    if (!std::exchange(m_fullCheckPending, false))
        return;
    // The check ends (or is cancelled) before this document goes: tearDown waits for it. A verdict that
    // arrives after the document is gone is dropped with it.
    m_fullCheck = std::make_unique<StoreIntegrityCheck>(
        m_storeCoordinator->storePath(), StoreIntegrityCheck::Depth::Full,
        [this] { QMetaObject::invokeMethod(this, [this] { fullIntegrityCheckFinished(); }, Qt::QueuedConnection); });
}

void INPersistentDocument::fullIntegrityCheckFinished()
{
    // Damage the quick check found first is told already.
    if (!m_fullCheck || !m_fullCheck->isDone() || !m_storeDamage.isEmpty())
        return;
    m_fullCheckTakenIn = true;
    const StoreIntegrityCheck::Verdict verdict = m_fullCheck->verdict();
    // A damaged file is left as it is: its newest backup is what the user is offered.
    if (verdict.finding.isEmpty())
        startKeepingMissingFiguresWhenChecked();
    if (!verdict.known) {
        StorageLog::warning(QStringLiteral("The integrity check of %1 could not run to its end.").arg(m_filePath));
        return;
    }
    if (verdict.finding.isEmpty()) {
        if (verdict.fileCounter && m_storeCoordinator)
            m_storeCoordinator->noteCheckedWhole(*verdict.fileCounter);
        return;
    }
    storeFoundDamaged(verdict.finding);
}

void INPersistentDocument::storeFoundDamaged(const QString &finding)
{
    if (!m_storeDamage.isEmpty())
        return;
    m_storeDamage = finding;
    const QString storePath = m_location->databasePath();
    const Error damage(ObjectStoreError::kDomain, ObjectStoreError::Damaged,
                       localizedAppString(QStringLiteral("The database “%1” is damaged: %2. Restore its newest "
                                                         "backup; no backup is made of it as it is."))
                           .arg(m_location->name(), m_storeDamage),
                       { { Error::kFilePathKey, storePath } });
    StorageLog::error(QStringLiteral("Error: %1").arg(damage.toString()));
    presentError(damage);
    offerBackupForDamagedStore(damage);
}

bool INPersistentDocument::awaitSoundStore(Error *error)
{
    startFullIntegrityCheck();
    if (m_fullCheck) {
        // Off the main thread: the check of a large store reads for a minute, and the window keeps redrawing.
        if (!m_fullCheck->isDone())
            OffMainThread::run([check = m_fullCheck.get()] { check->verdict(); });
        fullIntegrityCheckFinished();
    }
    if (m_storeDamage.isEmpty())
        return true;
    return documentError(error,
                         localizedAppString(QStringLiteral("The database “%1” is damaged (%2): no backup is made "
                                                           "of it, so that the backups made before are kept."))
                             .arg(QFileInfo(m_filePath).completeBaseName(), m_storeDamage),
                         m_filePath);
}

bool INPersistentDocument::ensureDatabasePath(Error *error)
{
    QString copiedDeviceID;
    if (!m_location->ensureDatabase(&copiedDeviceID, error))
        return false;
    if (!copiedDeviceID.isEmpty())
        m_syncManager->pushIterationDependingOnDevice(copiedDeviceID);
    return true;
}

bool INPersistentDocument::checkStoreVersion(const QString &storePath, Error *error)
{
    const ManagedObjectModel &model = *m_services.model;
    // A file that is no readable store is left to adding the store, which says what is wrong with it.
    const QVariantMap metadata = QFileInfo::exists(storePath)
        ? PersistentStoreCoordinator::metadataForPersistentStore(storePath)
        : QVariantMap();
    if (metadata.isEmpty() || model.isCompatibleWithStoreMetadata(metadata)) {
        StorageLog::info(QStringLiteral("Migration needed? %1").arg(0));
        return true;
    }
    StorageLog::info(QStringLiteral("Migration needed? %1").arg(1));

    // Every model version ever shipped is known, so a version that is not, or a later one, comes from a
    // newer application: migrating "back" would destroy what it added.
    const QString storeVersion = metadata.value(PersistentStoreCoordinator::kModelVersionKey).toString();
    if (storeVersion.isEmpty())
        return true; // no store of ours: adding it says so
    QStringList versions = m_services.modelVersions;
    if (!versions.contains(model.versionName()))
        versions.append(model.versionName());
    const qsizetype storeIndex = versions.indexOf(storeVersion);
    if (storeIndex < 0 || storeIndex >= versions.indexOf(model.versionName()))
        return documentError(error,
                             localizedAppString(QStringLiteral("The database “%1” was written by a newer version of "
                                                               "$AppName (data model “%2”). Open it with that "
                                                               "version; this one leaves it untouched."))
                                 .arg(m_location->name(), storeVersion),
                             storePath);

    // Migration rewrites the store: without a backup of it as it was, it does not start.
    Error backupError;
    if (!makeBackupWithPrefix(INDBBackupManager::kPrefixBeforeMigration, true, &backupError))
        return documentError(error,
                             localizedAppString(QStringLiteral("The database “%1” must be migrated, but the backup "
                                                               "made before migrating failed: %2"))
                                 .arg(m_location->name(), backupError.localizedDescription()),
                             storePath);
    if (!m_services.migrateStore)
        return documentError(error,
                             localizedAppString(QStringLiteral("The database “%1” was written by an earlier version "
                                                               "of $AppName (data model “%2”) and needs migration, "
                                                               "which this version cannot do yet."))
                                 .arg(m_location->name(), storeVersion),
                             storePath);
    Error migrationError;
    if (!m_services.migrateStore(storePath, model, m_services.migrationProgress, &migrationError)) {
        // Work after the store reached the current model (computing kept amounts) may fail without
        // failing the open: the store is migrated, and what is missing is computed when it is read.
        if (!model.isCompatibleWithStoreMetadata(PersistentStoreCoordinator::metadataForPersistentStore(storePath)))
            return Error::set(error, migrationError);
        StorageLog::error(QStringLiteral("Error after migrating: %1").arg(migrationError.toString()));
        presentError(migrationError);
    }
    StorageLog::info(QStringLiteral("migration complete"));
    return true;
}

void INPersistentDocument::setupParams()
{
    m_params = m_services.makeParams ? m_services.makeParams(*m_context) : nullptr;
    if (!m_params)
        return;
    Error error;
    const QVariantMap defaults = INDBDefaults::defaultParams(&error);
    if (!error.isNull())
        StorageLog::error(QStringLiteral("Error: %1").arg(error.toString()));
    m_params->fillMissingValues(defaults);
}

void INPersistentDocument::startObservingManagedObjectContext()
{
    AMBREL_ASSERT(m_context, "The document has no managed object context to observe");
    m_observations.append(connect(m_context.get(), &ManagedObjectContext::objectsDidChange, this,
                                  [this] { managedObjectContextObjectsDidChange(); }));
    m_observations.append(connect(m_context.get(), &ManagedObjectContext::didSave, this,
                                  [this] { managedObjectContextObjectDidSave(); }));
}

void INPersistentDocument::stopObservingManagedObjectContext()
{
    for (const QMetaObject::Connection &connection : std::as_const(m_observations))
        disconnect(connection);
    m_observations.clear();
}

void INPersistentDocument::managedObjectContextObjectsDidChange()
{
    // Every change of one turn of the event loop is saved by one save at the next turn.
    m_saveTimer.start();
}

void INPersistentDocument::managedObjectContextObjectDidSave()
{
    // Saves made while a sync applies what it received must not schedule the next sync.
    if (m_syncManager && !m_syncManager->isSyncing())
        m_syncManager->syncAfterDelay(kSyncAfterSaveDelaySeconds);
}

bool INPersistentDocument::hasScheduledSave() const
{
    return m_saveTimer.isActive() || m_saveWaitsForCheck;
}

bool INPersistentDocument::saveWaitsForStoreCheck()
{
    if (m_saveWaitsForCheck)
        return true;
    m_saveAwaits = m_storeCoordinator->pendingIntegrityCheck();
    if (!m_saveAwaits || m_saveAwaits->isDone())
        return false;
    m_saveWaitsForCheck = true;
    m_saveAwaits->whenDone([this] {
        QMetaObject::invokeMethod(
            this,
            [this] {
                m_saveWaitsForCheck = false;
                saveScheduledChanges();
            },
            Qt::QueuedConnection);
    });
    return true;
}

void INPersistentDocument::saveScheduledChanges()
{
    // The first save after an open waits for the store's quick check, which reads the whole file: queued
    // until its verdict, the window goes on meanwhile, and the changes stay in the context (the close
    // saves them, waiting for the check off the main thread).
    if (!m_context || saveWaitsForStoreCheck())
        return;
    Error error;
    if (m_context->save(&error)) {
        m_saveFailurePresented = false;
        return;
    }
    StorageLog::error(QStringLiteral("Error: %1").arg(error.toString()));
    // Told once, not at every later change that fails the same way; a successful save resets it.
    if (!m_saveFailurePresented) {
        m_saveFailurePresented = true;
        presentError(error);
    }
    emit scheduledSaveFailed();
}

bool INPersistentDocument::save(Error *error)
{
    if (!isOpen())
        return documentError(error, QStringLiteral("The database is not open."), m_filePath);
    m_saveTimer.stop();
    // The window keeps redrawing while the store's quick check, if it has no verdict yet, reads the file.
    if (m_context->hasChanges()) {
        if (const std::shared_ptr<StoreIntegrityCheck> check = m_storeCoordinator->pendingIntegrityCheck())
            OffMainThread::run([&check] { check->verdict(); });
    }
    if (!m_context->save(error))
        return false;
    m_saveFailurePresented = false;
    return true;
}

bool INPersistentDocument::saveAs(const QString &targetPath, Error *error)
{
    if (!isOpen())
        return documentError(error, QStringLiteral("The database is not open."), m_filePath);
    // Another open database at or around the target would be moved to the Trash under its user.
    if (m_controller) {
        for (const INPersistentDocument *other : m_controller->documents()) {
            if (other != this && other->isOpen() && PackagePaths::overlap(targetPath, other->filePath()))
                return documentError(error,
                                     localizedAppString(QStringLiteral("“%1” cannot be replaced: the database “%2” "
                                                                       "is open there."))
                                         .arg(QFileInfo(targetPath).fileName(), other->filePath()),
                                     targetPath);
        }
    }
    finishBackgroundWork();
    if (!save(error) || !m_location->stripToPath(targetPath, error))
        return false;
    return close(error);
}

bool INPersistentDocument::close(Error *error)
{
    Error failure;
    if (closeSaving(&failure))
        return true;
    StorageLog::error(QStringLiteral("Error: %1").arg(failure.toString()));
    presentError(failure);
    return Error::set(error, failure);
}

bool INPersistentDocument::closeSaving(Error *error)
{
    if (!isOpen())
        return true;
    finishBackgroundWork();
    stopObservingManagedObjectContext();
    if (!save(error)) {
        startObservingManagedObjectContext();
        return false;
    }
    m_syncManager->sync();
    const bool serverRunning = m_services.httpService && m_services.httpService->isServerRunning(*m_context);
    setShouldStartHTTPServerOnOpen(serverRunning);
    if (m_services.httpService)
        m_services.httpService->stopServer(*m_context);
    if (m_controller)
        m_controller->removeDocument(this);
    tearDown();
    return true;
}

void INPersistentDocument::finishBackgroundWork()
{
    // What the figures' repair has not reached stays unknown, for the next open (a check ending after this
    // starts none).
    m_keptFigures.reset();
    m_performers.removeAll(nullptr);
    for (const QPointer<INCoreDataBackgroundPerformer> &performer : std::as_const(m_performers)) {
        if (performer)
            performer->finishPendingWork();
    }
}

void INPersistentDocument::tearDown()
{
    m_saveTimer.stop();
    // Its page under way ends while the context and the store are still there.
    m_keptFigures.reset();
    m_fullCheck.reset();
    m_fullCheckPending = false;
    m_storeDamage.clear();
    // Their verdicts call back into this document.
    if (m_saveAwaits)
        std::exchange(m_saveAwaits, nullptr)->cancel();
    if (m_uncleanCheck)
        std::exchange(m_uncleanCheck, nullptr)->cancel();
    m_uncleanCheckPending = false;
    m_saveWaitsForCheck = false;
    stopObservingManagedObjectContext();
    for (const QPointer<INCoreDataBackgroundPerformer> &performer : std::as_const(m_performers)) {
        if (performer)
            performer->setManagedObjectContext(nullptr);
    }
    m_performers.clear();
    // The senders work on the context: they go before it.
    m_internalDocumentSender.reset();
    m_scriptingDocumentSender.reset();
    m_params.reset();
    if (m_syncManager) {
        m_syncManager->setDatabaseDataSource(nullptr);
        m_syncManager->setDelegate(nullptr);
    }
    m_syncManager.reset();
    m_context.reset();
    if (m_location)
        m_location->setStoreCopier({});
    if (m_storeCoordinator)
        m_storeCoordinator->removePersistentStore();
    m_storeCoordinator.reset();
    // Released only once the store is closed.
    m_lock.reset();
    m_location.reset();
}

QString INPersistentDocument::displayName() const
{
    QString company;
    if (m_context && m_services.model->entity(kStoreOwnerEntityName)) {
        const QList<ManagedObject *> owners = m_context->executeFetchRequest(FetchRequest(kStoreOwnerEntityName));
        if (!owners.isEmpty())
            company = owners.last()->valueForKey(kCompanyKey).toString();
    }
    if (company.isEmpty())
        company = QFileInfo(m_filePath).completeBaseName();
    return QStringLiteral("%1 - %2").arg(QCoreApplication::applicationName(), company);
}

void INPersistentDocument::setTitleNote(const QString &note)
{
    if (note == m_titleNote)
        return;
    m_titleNote = note;
    emit titleNoteChanged();
}

INPersistentDocument *
INPersistentDocument::persistentDocumentForManagedObjectContext(const ManagedObjectContext *context)
{
    return INDocumentController::sharedDocumentController().documentForManagedObjectContext(context);
}

bool INPersistentDocument::shouldStartHTTPServerOnOpen() const
{
    if (!m_location)
        return false;
    return PropertyList::readFile(m_location->pathForResource(INDBLocationCoordinator::kInfoFileName))
        .toMap()
        .value(kStartHTTPServerKey)
        .toBool();
}

void INPersistentDocument::setShouldStartHTTPServerOnOpen(bool start)
{
    if (!m_location)
        return;
    const QString path = m_location->pathForResource(INDBLocationCoordinator::kInfoFileName);
    QVariantMap info = PropertyList::readFile(path).toMap();
    info.insert(kStartHTTPServerKey, start);
    Error error;
    if (!PropertyList::writeFile(info, path, PropertyList::Format::Xml, &error))
        StorageLog::error(QStringLiteral("Error: %1").arg(error.toString()));
}

bool INPersistentDocument::readBoolParameter(const QString &key, bool missing) const
{
    const QVariant value = m_params ? m_params->valueForKey(key) : QVariant();
    return isMissing(value) ? missing : value.toBool();
}

INDocumentSender *INPersistentDocument::documentSender()
{
    if (!isOpen() || !m_services.makeDocumentSender)
        return nullptr;
    const bool internal = readBoolParameter(kMailUseAmbrelKey, false);
    std::unique_ptr<INDocumentSender> &slot = internal ? m_internalDocumentSender : m_scriptingDocumentSender;
    if (!slot)
        slot = m_services.makeDocumentSender(internal ? INDocumentSender::Kind::Internal : INDocumentSender::Kind::Scripting,
                                             *m_context);
    return slot.get();
}

bool INPersistentDocument::shouldMakeBackupOnClose() const
{
    return readBoolParameter(kMakesBackupOnCloseKey, true);
}

bool INPersistentDocument::includesFilesOnBackup() const
{
    return readBoolParameter(kIncludesFilesOnBackupKey, true);
}

bool INPersistentDocument::makeBackupWithPrefix(const QString &prefix, bool includeFiles, Error *error)
{
    if (!m_location)
        return documentError(error, QStringLiteral("The database is not open."), m_filePath);
    // The repair of the kept figures saves page after page for minutes in a large store, each page merged
    // into the window: it stops before the copy, and the next open computes what it has not reached.
    finishBackgroundWork();
    startFullIntegrityCheck();
    if (!isCheckingStoreWhole() && !awaitSoundStore(error))
        return false;
    // The backup holds the last edit too.
    if (isOpen() && !save(error))
        return false;
    // A store the full check still reads (a minute in a large one) is copied once the check found it sound:
    // waited for under the backup's progress, off the main thread, so that the window keeps redrawing.
    StoreIntegrityCheck *check = isCheckingStoreWhole() ? m_fullCheck.get() : nullptr;
    Error failure;
    const bool made = m_services.backupManager->backupLocationWithPrefix(
        *m_location, prefix, includeFiles, nullptr, error ? &failure : nullptr,
        [check] { return !check || check->verdict().finding.isEmpty(); });
    // The verdict is known now: damage it found is presented and named, and nothing was copied.
    if (check && !awaitSoundStore(error))
        return false;
    if (!made)
        return Error::set(error, failure);
    if (m_params)
        m_services.backupManager->purgeBackupFilesForLocation(*m_location, m_params->valueForKey(kBackupFileLimitKey));
    return true;
}

bool INPersistentDocument::backup()
{
    if (!m_location)
        return false;
    Error error;
    if ((isOpen() && !save(&error)) || !awaitSoundStore(&error)) {
        presentError(error);
        return false;
    }
    return m_services.backupManager->backupLocation(*m_location);
}

std::unique_ptr<INCoreDataBackgroundPerformer> INPersistentDocument::newBackgroundPerformer()
{
    AMBREL_ASSERT(isOpen(), "Background work needs an open database");
    auto performer = std::make_unique<INCoreDataBackgroundPerformer>();
    performer->setManagedObjectContext(m_context.get());
    // The performer has logged the failed save already.
    performer->setErrorPresenter([document = QPointer<INPersistentDocument>(this)](const Error &error) {
        if (document)
            document->presentError(error);
    });
    connect(performer.get(), &INCoreDataBackgroundPerformer::didMergeChanges, this,
            [this] { managedObjectContextObjectDidSave(); });
    m_performers.removeAll(nullptr);
    m_performers.append(performer.get());
    return performer;
}

void INPersistentDocument::presentError(const Error &error) const
{
    if (m_services.presentError)
        m_services.presentError(error);
}

void INPersistentDocument::syncManagerWillStartSync(SPSyncManager &) { }

void INPersistentDocument::syncManagerDidFinishSync(SPSyncManager &)
{
    if (m_syncStall.isNull())
        return;
    m_syncStall = Error();
    emit syncStallChanged();
}

void INPersistentDocument::syncManagerDidFailSync(SPSyncManager &, const Error &error)
{
    StorageLog::error(QStringLiteral("Error: %1").arg(error.toString()));
    // A stall comes back at every sync until its cause is gone: the window shows it in words instead
    // of an alert each time.
    if (SPSyncManager::isStall(error)) {
        if (m_syncStall != error) {
            m_syncStall = error;
            emit syncStallChanged();
        }
        return;
    }
    presentError(error);
}

void INPersistentDocument::syncManagerDidFinishSyncWithNotice(SPSyncManager &, const Error &notice)
{
    StorageLog::warning(QStringLiteral("Warning: %1").arg(notice.toString()));
    presentError(notice);
}

void INPersistentDocument::fileBasedSyncAdapterDidBecomeDirty()
{
    if (m_syncManager)
        m_syncManager->syncAfterDelay(0);
}
