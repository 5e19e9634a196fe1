/*
 * Implements the document-test helpers: a model cache per version, a stored object that feeds the
 * sync change set, parameters kept as "Parameter" objects, recording fakes for sync and HTTP,
 * store read and write helpers, and the fixture. The fixture's temporary directory holds the
 * settings file, the Trash and the Backups folder. services() wires the fakes into
 * INDocumentServices through raw pointers and lambdas that capture this, so the returned services
 * must not outlive the fixture. Every RecordingSyncManager it makes appends to the one SyncLog, so
 * a test can read one ordered call history across documents.
 */
#include "Storage/Document/DocumentTestSupport.h"

#include "Model/Identity/SPUniqueIDGenerator.h"
#include "Model/Sync/ContextSync.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ObjectClassRegistry.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Storage/Document/AmbrelDocumentServices.h"
#include "TestData.h"

#include <QCoreApplication>
#include <QDir>
#include <QMap>
#include <QSettings>

#include <mutex>

namespace DocumentTest {

const QString kDevice = QStringLiteral("DEVICE-A");
const QString kCurrentVersion = QStringLiteral("DocumentTest2");

namespace {

// Each processEvents call handles the events pending at that moment, so work queued by a handler
// is run on a later turn; eight turns cover chains up to that depth.
constexpr int kSettleTurns = 8;

} // namespace

ManagedObjectModelPtr model(const QString &versionName)
{
    // The mutex guards the static cache, so concurrent callers share one loaded model per version
    // name.
    static std::mutex mutex;
    static QMap<QString, ManagedObjectModelPtr> loaded;
    std::lock_guard lock(mutex);
    // Registration runs on every call, ahead of the first load of any version.
    ObjectClassRegistry::registerClass<RecordingItem>(QStringLiteral("TestRecordingItem"));
    if (!loaded.contains(versionName)) {
        Error error;
        // A failed load stores a null pointer under the name, so later calls return null at once
        // instead of retrying, and the failure is reported by the first caller only.
        loaded.insert(
            versionName,
            ManagedObjectModel::fromFile(
                testDataPath(QStringLiteral("Storage/Document/data/%1.json")).arg(versionName), &error));
        EXPECT_TRUE(loaded.value(versionName)) << error.toString().toStdString();
    }
    return loaded.value(versionName);
}

void RecordingItem::awakeFromInsert()
{
    // An id is generated from the entity name only when none is set, so an object given a uniqueID
    // before insertion keeps it.
    if (valueForKey(QStringLiteral("uniqueID")).toString().isEmpty())
        setPrimitiveValue(SPUniqueIDGenerator::generateUniqueIDForEntityName(entity().name()),
                          QStringLiteral("uniqueID"));
}

void RecordingItem::willSave()
{
    // A context with no change set attached records nothing, so saves outside a sync capture leave
    // no trace.
    SPChangeSet *changeSet = ContextSync::currentChangeSet(*managedObjectContext());
    if (!changeSet)
        return;
    const QString uniqueID = valueForKey(QStringLiteral("uniqueID")).toString();
    // Inserted is checked before updated and deleted, so an object inserted in this save is
    // recorded as an insert with all its changed values.
    if (isInserted())
        changeSet->insertValues(changedValues(), uniqueID);
    else if (isUpdated())
        changeSet->updateValues(changedValues(), uniqueID);
    else if (isDeleted())
        changeSet->deleteObjectWithID(uniqueID);
}

TestParams::TestParams(ManagedObjectContext &context)
    : m_context(context)
{ }

ManagedObject *TestParams::parameter(const QString &key) const
{
    ManagedObject *found = nullptr;
    // Every Parameter object is scanned and the last match wins when names repeat; nullptr comes
    // back when none matches.
    for (ManagedObject *object : m_context.executeFetchRequest(FetchRequest(QStringLiteral("Parameter")))) {
        if (object->valueForKey(QStringLiteral("name")).toString() == key)
            found = object;
    }
    return found;
}

QVariant TestParams::valueForKey(const QString &key) const
{
    const ManagedObject *object = parameter(key);
    // A missing parameter reads as an invalid QVariant rather than a default.
    return object ? object->valueForKey(QStringLiteral("value")) : QVariant();
}

void TestParams::setValueForKey(const QVariant &value, const QString &key)
{
    ManagedObject *object = parameter(key);
    // The first write of a key inserts the Parameter object; it stays an unsaved change of the
    // context until the context saves.
    if (!object) {
        object = m_context.insertNewObject(QStringLiteral("Parameter"));
        object->setValueForKey(key, QStringLiteral("name"));
    }
    object->setValueForKey(value, QStringLiteral("value"));
}

RecordingSyncManager::RecordingSyncManager(SyncLog &log)
    : m_log(log)
{ }

void RecordingSyncManager::setSyncDataSource(const QString &packagePath, const QString &deviceID,
                                             double databaseVersion)
{
    // For example, ".../Shop.ambreldb3", "DEVICE-A" and 2 are logged as "register Shop.ambreldb3
    // DEVICE-A 2.0", with one decimal place fixed.
    m_log.calls << QStringLiteral("register %1 %2 %3")
                       .arg(QDir(packagePath).dirName(), deviceID, QString::number(databaseVersion, 'f', 1));
}

void RecordingSyncManager::pushIterationDependingOnDevice(const QString &copiedDeviceID)
{
    m_log.calls << QStringLiteral("push after %1").arg(copiedDeviceID);
}

void RecordingSyncManager::setDatabaseDataSource(ManagedObjectContext *context)
{
    // A null context is how detaching shows up, so it is logged apart from attaching.
    m_log.calls << (context ? QStringLiteral("attach context") : QStringLiteral("detach context"));
}

bool RecordingSyncManager::isSyncing() const
{
    // Reads the shared flag, so a test sets syncing on the log to make every manager report a sync
    // in progress.
    return m_log.syncing;
}

void RecordingSyncManager::sync()
{
    m_log.calls << QStringLiteral("sync");
}

void RecordingSyncManager::syncAfterDelay(int seconds)
{
    m_log.calls << QStringLiteral("sync after %1").arg(seconds);
}

bool FakeHTTPService::startServer(ManagedObjectContext &, const INDBLocationCoordinator &, Error *)
{
    // Starting always succeeds and ignores its arguments; only the call and the running state are
    // kept.
    calls << QStringLiteral("start");
    running = true;
    return true;
}

bool FakeHTTPService::isServerRunning(const ManagedObjectContext &) const
{
    return running;
}

void FakeHTTPService::stopServer(ManagedObjectContext &)
{
    calls << QStringLiteral("stop");
    running = false;
}

void writeStore(const QString &path, const QString &versionName, const QStringList &itemNames)
{
    // The parent folder is made first, because the store's own folder may not exist yet.
    QDir().mkpath(QFileInfo(path).path());
    // The named version's model is used, so a test can write a store in an older format.
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(model(versionName));
    Error error;
    ASSERT_TRUE(coordinator->addPersistentStore(path, &error)) << error.toString().toStdString();
    ManagedObjectContext context;
    context.setPersistentStoreCoordinator(coordinator);
    for (const QString &name : itemNames)
        insertItem(context, name);
    // Items reach the file only through this save; a failed save fails the calling test.
    ASSERT_TRUE(context.save(&error)) << error.toString().toStdString();
}

QStringList itemNamesInStore(const QString &path)
{
    // The current model is always used; when the store cannot be added, the result is an empty
    // list, the same as a store with no items.
    auto coordinator = std::make_shared<PersistentStoreCoordinator>(model(kCurrentVersion));
    if (!coordinator->addPersistentStore(path))
        return {};
    ManagedObjectContext context;
    context.setPersistentStoreCoordinator(coordinator);
    return itemNames(context);
}

QStringList itemNames(ManagedObjectContext &context)
{
    QStringList names;
    for (const ManagedObject *item : context.executeFetchRequest(FetchRequest(QStringLiteral("Item"))))
        names << item->valueForKey(QStringLiteral("name")).toString();
    // Sorting makes comparisons independent of the order the fetch returns.
    names.sort();
    return names;
}

ManagedObject *insertItem(ManagedObjectContext &context, const QString &name)
{
    ManagedObject *item = context.insertNewObject(QStringLiteral("Item"));
    // The item is only inserted into the context; saving is left to the caller.
    item->setValueForKey(name, QStringLiteral("name"));
    return item;
}

void settle()
{
    for (int turn = 0; turn < kSettleTurns; ++turn)
        QCoreApplication::processEvents();
}

// Members are built in declaration order, so m_dir exists before the settings file and Trash paths
// are taken from it, and m_defaults and m_fileSystem are built before the backup manager that is
// given them.
DocumentFixture::DocumentFixture()
    : m_defaults(std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat))
    , m_fileSystem(m_dir.filePath(QStringLiteral("Trash")))
    , m_backupManager(m_defaults, m_fileSystem)
{
    // Stores kDevice under the device-id key, which makes "DEVICE-A" this machine's id for every
    // document the fixture opens.
    m_defaults.setValue(kDevice, QString::fromLatin1(SPUniqueIDGenerator::kDeviceIDKey));
    // The Backups folder is made up front so that the backup manager's default path exists.
    QDir().mkpath(backups());
    m_backupManager.setDefaultBackupPath(backups());
}

INDocumentServices DocumentFixture::services()
{
    INDocumentServices services;
    services.model = model(kCurrentVersion);
    // Only versions 1 and 2 are offered; the version 3 model is not in this list.
    services.modelVersions = { QStringLiteral("DocumentTest1"), kCurrentVersion };
    services.makeParams = [](ManagedObjectContext &context) { return std::make_unique<TestParams>(context); };
    // Each call makes a new manager, and all of them write to the fixture's single log.
    services.makeSyncManager = [this] { return std::make_unique<RecordingSyncManager>(m_syncLog); };
    services.httpService = &m_http;
    services.backupManager = &m_backupManager;
    services.defaults = &m_defaults;
    services.fileSystem = &m_fileSystem;
    // Presented errors and offered backups are collected for assertions instead of being shown.
    services.presentError = [this](const Error &error) { m_presented.push_back(error); };
    services.offerBackupForDamagedStore = [this](const QString &package, const QString &backup, const Error &error) {
        m_offeredBackups.push_back({ package, backup, error });
    };
    return services;
}

INDocumentServices DocumentFixture::modelServices()
{
    INDocumentServices withModel = services();
    // Only the model, its versions and the parameter factory are swapped in; sync, HTTP, backups
    // and defaults stay the fixture's fakes.
    const INDocumentServices standard = AmbrelDocumentServices::standard();
    withModel.model = standard.model;
    withModel.modelVersions = standard.modelVersions;
    withModel.makeParams = standard.makeParams;
    return withModel;
}

std::unique_ptr<INPersistentDocument> DocumentFixture::openDocument(const QString &packagePath, Error *error)
{
    auto document = std::make_unique<INPersistentDocument>(services());
    if (!document->open(packagePath, error))
        return nullptr;
    // Store checks start only after a successful open; a failed open returns nullptr with the
    // reason in error.
    document->startStoreChecks(); // as the window does once it shows the database
    return document;
}

QString DocumentFixture::packagePath(const QString &name) const
{
    // The default name gives, for example, "<tempdir>/Shop.ambreldb3".
    return m_dir.filePath(name + QStringLiteral(".ambreldb3"));
}

QString DocumentFixture::backups() const
{
    return m_dir.filePath(QStringLiteral("Backups"));
}

QStringList DocumentFixture::backupFiles() const
{
    // Only files are listed, without folders, sorted by name, as bare file names.
    return QDir(backups()).entryList(QDir::Files, QDir::Name);
}

} // namespace DocumentTest
