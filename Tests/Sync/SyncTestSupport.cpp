/*
 * Gives the sync tests working devices and the tools to check them. A SyncDevice builds its
 * engine, then its store (copied from the newest other device's store when it has none), then its
 * context, and attaches the engine to that context last; kill() undoes this without a sync.
 * exportContent() and exportValue() turn a store into sorted text so two devices can be compared
 * string to string. DecisionRecorder collects logged decisions for decisionsExcuseLoss(). The file
 * helpers stand in for a sync service, the SQLite helpers work on a store file directly, and
 * SmallDisk provides a full disk.
 */
#include "Sync/SyncTestSupport.h"
#include "OutsideConnection.h"

#include "Model/AmbrelModel.h"
#include "Model/Base/SPManagedObject.h"
#include "Model/Sync/ContextSync.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Storage/Package/INDBLocationCoordinator.h"
#include "Storage/Package/StoreCopy.h"
#include "Sync/Exchange/SPSyncFolderFiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include <algorithm>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Only stores the paths: open() must run before sync(), insert() or any other call that uses the
// engine or the context.
SyncDevice::SyncDevice(QString packagePath, QString deviceID)
    : m_packagePath(std::move(packagePath))
    , m_deviceID(std::move(deviceID))
{ }

SyncDevice::~SyncDevice()
{
    // A device that goes away does so as at a crash, with no last sync.
    kill();
}

// Each device has its own store file under the package's database folder, in a folder named by its
// id. This is why open() finds the stores of other devices by scanning the sibling folders.
QString SyncDevice::storePath() const
{
    return QStringLiteral("%1/%2/%3/%4")
        .arg(m_packagePath, INDBLocationCoordinator::kDatabaseFolderName, m_deviceID,
             INDBLocationCoordinator::kDatabaseFileName);
}

bool SyncDevice::open(Error *error)
{
    // The timing is filled in before the engine is made, because the engine takes it in its
    // constructor.
    SPSyncFolderTiming timing;
    timing.latencyMilliseconds = 50;
    timing.relistIntervalMilliseconds = 0;
    // The document makes the package before it opens its sync folders.
    QDir().mkpath(m_packagePath);
    m_engine = std::make_unique<SPSyncEngine>(timing);
    m_engine->setDelegate(this);
    m_engine->setSyncDataSource(m_packagePath, m_deviceID, 1.0);
    // A limit of 0 keeps the engine's default. The setters take effect only at the next open,
    // because they are read only here.
    if (m_incomingObjectLimit > 0)
        m_engine->syncDataSource()->setIncomingObjectLimit(m_incomingObjectLimit);
    // With events off, an empty callback replaces what runs between the parts of a push.
    if (!m_eventsBetweenParts)
        m_engine->setBetweenParts({});

    // Done only for a device without a store of its own. Its own folder and device folders without
    // a store file are skipped.
    if (!QFileInfo::exists(storePath())) {
        // The newest store of another device, as the document's first open takes it.
        QFileInfoList stores;
        const QDir database(m_packagePath + QLatin1Char('/') + INDBLocationCoordinator::kDatabaseFolderName);
        for (const QString &device : database.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QFileInfo store(database.filePath(device) + QLatin1Char('/') + INDBLocationCoordinator::kDatabaseFileName);
            if (device != m_deviceID && store.isFile())
                stores.append(store);
        }
        // Sorted newest first by modification time, so first() is the store that gets copied.
        std::sort(stores.begin(), stores.end(),
                  [](const QFileInfo &a, const QFileInfo &b) { return a.lastModified() > b.lastModified(); });
        // Made even when there is nothing to copy, so the store's folder exists before the store
        // is added.
        QDir().mkpath(QFileInfo(storePath()).path());
        if (!stores.isEmpty()) {
            if (!StoreCopy::copyStore(stores.first().filePath(), storePath(), error))
                return false;
            // Passes the name of the copied store's folder, which is the id of the device it came
            // from.
            m_engine->pushIterationDependingOnDevice(QFileInfo(stores.first().path()).fileName());
        }
    }
    // When the store cannot be added, open() returns false with *error set by addPersistentStore.
    // The engine stays made but has no context.
    m_coordinator = std::make_shared<PersistentStoreCoordinator>(AmbrelModel::currentModel());
    if (!m_coordinator->addPersistentStore(storePath(), error))
        return false;
    m_context = std::make_unique<ManagedObjectContext>();
    m_context->setPersistentStoreCoordinator(m_coordinator);
    m_engine->setDatabaseDataSource(m_context.get());
    // As with the incoming limit, 0 keeps the adapter's default part size.
    if (m_partBytes > 0)
        m_engine->databaseDataSource()->setPartBytes(m_partBytes);
    return true;
}

// The data source and the delegate are detached before the engine is destroyed, so tearing it down
// reports nothing back to this device. Repeated calls do nothing, because every step checks for or
// resets to null.
void SyncDevice::kill()
{
    if (m_engine) {
        m_engine->setDatabaseDataSource(nullptr);
        m_engine->setDelegate(nullptr);
    }
    m_engine.reset();
    m_context.reset();
    if (m_coordinator)
        m_coordinator->removePersistentStore();
    m_coordinator.reset();
}

// The failure callback sets m_lastError during the engine's sync. Clearing it first means the
// result reflects only this sync.
bool SyncDevice::sync()
{
    m_lastError = Error();
    m_lastNotice = Error();
    m_engine->sync();
    return m_lastError.isNull();
}

ManagedObject *SyncDevice::insert(const QString &entityName, const QVariantMap &values)
{
    ManagedObject *object = m_context->insertNewObject(entityName);
    EXPECT_NE(object, nullptr) << entityName.toStdString();
    // Values are set in the map's key order.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        object->setValueForKey(it.value(), it.key());
    return object;
}

ManagedObject *SyncDevice::object(const QString &uniqueID) const
{
    return ContextSync::objectForUniqueID(*m_context, uniqueID);
}

void SyncDevice::set(const QString &uniqueID, const QString &key, const QVariant &value)
{
    ManagedObject *found = object(uniqueID);
    // ASSERT_NE returns from this function only: nothing is set, the test is marked failed, and
    // the caller goes on.
    ASSERT_NE(found, nullptr) << uniqueID.toStdString();
    found->setValueForKey(value, key);
}

void SyncDevice::save()
{
    Error error;
    // A failed save marks the test failed but returns only from save().
    ASSERT_TRUE(m_context->save(&error)) << error.toString().toStdString();
}

// The order of checks matters: Decimal, dates, bytes and objects each get their own form before
// the general toString(). Dates become milliseconds since the epoch, so time zones do not affect
// comparisons. A to-one object becomes "->" plus its unique id, which is the same on every device.
QString exportValue(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QStringLiteral("nil");
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toString();
    if (value.metaType().id() == QMetaType::QDateTime)
        return QString::number(value.toDateTime().toMSecsSinceEpoch());
    if (value.metaType().id() == QMetaType::QByteArray)
        return QString::fromLatin1(value.toByteArray().toHex());
    if (ManagedObject *object = ManagedObject::fromVariant(value))
        return QStringLiteral("->") + SPManagedObject::uniqueIDOfObject(object);
    if (value.metaType().id() == QMetaType::QVariantMap || value.metaType().id() == QMetaType::QVariantList)
        return QString::fromUtf8(QJsonDocument::fromVariant(value).toJson(QJsonDocument::Compact));
    return value.toString();
}

QString SyncDevice::exportContent() const
{
    QStringList lines;
    // Abstract entities are skipped. Subentities are left out of each fetch, so every object
    // appears once, under its own concrete entity.
    for (const EntityDescription *entity : m_coordinator->model().entities()) {
        if (entity->isAbstract())
            continue;
        FetchRequest request(entity->name());
        request.includesSubentities = false;
        for (ManagedObject *object : m_context->executeFetchRequest(request)) {
            QStringList values;
            // The qualified ManagedObject::valueForKey call skips any override in a subclass, so
            // the stored value is read.
            for (const AttributeDescription *attribute : entity->attributes()) {
                // An unversioned kept figure is each device's own cache, null until that device computed
                // it: not content that sync carries.
                if (!attribute->transient && !(attribute->kept && attribute->unversioned))
                    values.append(attribute->name + QLatin1Char('=') + exportValue(object->ManagedObject::valueForKey(attribute->name)));
            }
            // Only to-one relationships are written. A to-many link is not listed on its own side.
            for (const RelationshipDescription *relationship : entity->relationships()) {
                if (!relationship->toMany)
                    values.append(relationship->name + QLatin1Char('=')
                                  + exportValue(object->ManagedObject::valueForKey(relationship->name)));
            }
            // A line reads like "ID: company=Acme …". Sorting the lines makes the text independent
            // of fetch order.
            lines.append(SPManagedObject::uniqueIDOfObject(object) + QStringLiteral(": ") + values.join(QLatin1Char(' ')));
        }
    }
    lines.sort();
    return lines.join(QLatin1Char('\n'));
}

DecisionRecorder::DecisionRecorder()
{
    // The previous observer is kept and put back by the destructor, so recorders can be nested.
    m_previous = SyncLog::setDecisionObserver([this](const SPSyncDecision &decision) { decisions.append(decision); });
}

DecisionRecorder::~DecisionRecorder()
{
    SyncLog::setDecisionObserver(m_previous);
}

bool DecisionRecorder::concerns(const QString &objectID, const QString &key) const
{
    // An empty key on either side matches any key. With no key given, any decision on the object
    // counts.
    return std::any_of(decisions.cbegin(), decisions.cend(), [&](const SPSyncDecision &decision) {
        return decision.objectID == objectID && (key.isEmpty() || decision.key.isEmpty() || decision.key == key);
    });
}

bool DecisionRecorder::excusesLoss(const QString &objectID, const QString &key, const QString &value) const
{
    return decisionsExcuseLoss(decisions, objectID, key, value);
}

bool decisionsExcuseLoss(const QList<SPSyncDecision> &decisions, const QString &objectID, const QString &key,
                         const QString &value)
{
    // Example: a decision on object X, key "price", that dropped 5 excuses (X, "price", "5") but
    // not (X, "price", "6") or (X) with no key. An object-wide decision excuses the loss only when
    // the deletion won. The value must be given in exportValue's text.
    return std::any_of(decisions.cbegin(), decisions.cend(), [&](const SPSyncDecision &decision) {
        if (decision.objectID != objectID)
            return false;
        if (decision.key.isEmpty())
            return decision.rule == SPSyncDecision::Rule::DeletionWins;
        return !key.isEmpty() && decision.key == key && exportValue(decision.droppedValue) == value;
    });
}

QString idOf(const ManagedObject *object)
{
    return SPManagedObject::uniqueIDOfObject(object);
}

QString integrityOf(const QString &storePath)
{
    sqlite3 *db = nullptr;
    QString result;
    // Read-write, as the application opens it: a journal that a kill left behind is rolled back first,
    // which a read-only connection cannot do ("attempt to write a readonly database").
    if (openOutsideConnection(storePath, &db, SQLITE_OPEN_READWRITE) == SQLITE_OK) {
        sqlite3_stmt *statement = nullptr;
        // Only the first row of the check's result is kept, which is "ok" for a sound file.
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
    }
    // Nothing read, because the open or the statement failed: the reason is SQLite's message. The
    // handle is null only when SQLite could not allocate it.
    if (result.isEmpty())
        result = QStringLiteral("cannot be read: ") + QString::fromUtf8(db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    return result;
}

bool refuseInserts(const QString &storePath, const QString &entityName)
{
    sqlite3 *db = nullptr;
    if (openOutsideConnection(storePath, &db) != SQLITE_OK)
        return false;
    // The old trigger is always dropped first, so a second call does not fail on the existing
    // name. An empty entity name only drops it.
    QString sql = QStringLiteral("DROP TRIGGER IF EXISTS refuse;");
    if (!entityName.isEmpty())
        sql += QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON \"%1\" BEGIN SELECT RAISE(ABORT, 'refused'); END;")
                   .arg(entityName);
    const bool ok = sqlite3_exec(db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(db);
    return ok;
}

SmallDisk::SmallDisk(qint64 bytes)
    : m_path(QDir::temp().filePath(QStringLiteral("ambrel-small-disk-%1-%2").arg(QCoreApplication::applicationPid()).arg(quintptr(this), 0, 16)))
{
    QDir().mkpath(m_path);
    const QByteArray options = QByteArray("size=") + QByteArray::number(bytes);
    // Mounting needs the right to. When it is refused, the folder stays as a plain folder and
    // isMounted() is false.
    m_mounted = ::mount("tmpfs", QFile::encodeName(m_path).constData(), "tmpfs", 0, options.constData()) == 0;
}

SmallDisk::~SmallDisk()
{
    // A lazy unmount, so files still open on the disk do not keep it from going.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_path).constData(), MNT_DETACH);
    QDir(m_path).removeRecursively();
}

void SmallDisk::fill(qint64 leave)
{
    // Appends to any filler file already there, so calling again fills further. When the file
    // cannot be opened, nothing happens.
    const int fd = ::open(QFile::encodeName(m_path + QStringLiteral("/filler")).constData(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd < 0)
        return;
    struct statvfs disk = {};
    const auto freeBytes = [&] { return ::fstatvfs(fd, &disk) == 0 ? qint64(disk.f_bavail) * qint64(disk.f_frsize) : 0; };
    const QByteArray block(4096, 'x');
    // Stops when free space is at most `leave` or a write fails. Example: leave 10000 with 12288
    // free writes one 4096-byte block and stops at 8192. The result can therefore end up to one
    // block under `leave`.
    while (freeBytes() > leave && ::write(fd, block.constData(), std::size_t(block.size())) > 0) { }
    // The last bytes a block does not fill.
    while (leave == 0 && ::write(fd, block.constData(), 1) > 0) { }
    ::close(fd);
}

void SmallDisk::empty()
{
    QFile::remove(m_path + QStringLiteral("/filler"));
}

void SyncPackageTest::SetUp()
{
    // ASSERT here stops the test before its body runs.
    ASSERT_TRUE(m_dir.isValid());
    ASSERT_TRUE(AmbrelModel::currentModel());
}

std::unique_ptr<SyncDevice> SyncPackageTest::device(const QString &id, const QString &packagePath) const
{
    auto made = std::make_unique<SyncDevice>(packagePath.isEmpty() ? package() : packagePath, id);
    Error error;
    // Only an EXPECT: a device that did not open is still returned, and the caller must not use
    // its context.
    EXPECT_TRUE(made->open(&error)) << id.toStdString() << ": " << error.toString().toStdString();
    return made;
}

// A inserts, saves and syncs to push the client, then B syncs to take it in.
QString SyncPackageTest::startInStep(std::unique_ptr<SyncDevice> &a, std::unique_ptr<SyncDevice> &b,
                                     const QString &packagePath) const
{
    a = device(QStringLiteral("DEVICE-A"), packagePath);
    b = device(QStringLiteral("DEVICE-B"), packagePath);
    const QString id = SPManagedObject::uniqueIDOfObject(a->insert(QStringLiteral("Client"), { { QStringLiteral("company"), QStringLiteral("Acme") } }));
    a->save();
    EXPECT_TRUE(a->sync()) << a->lastError().toString().toStdString();
    EXPECT_TRUE(b->sync()) << b->lastError().toString().toStdString();
    return id;
}

std::unique_ptr<SyncDevice> SyncPackageTest::deviceApart(const QString &otherPackage, SyncDevice &a) const
{
    copyFolder(package(), otherPackage);
    // B's package starts without A's store, so B's open finds no store of A's to copy and B takes
    // A's content through the copied change files.
    QDir(otherPackage + QStringLiteral("/Database/DEVICE-A")).removeRecursively();
    auto b = device(QStringLiteral("DEVICE-B"), otherPackage);
    EXPECT_TRUE(b->sync()) << b->lastError().toString().toStdString();
    copySyncFolders(otherPackage, package(), QStringLiteral("DEVICE-B"));
    EXPECT_TRUE(a.sync()) << a.lastError().toString().toStdString();
    return b;
}

void SyncPackageTest::exchange(const QString &otherPackage) const
{
    // Only DEVICE-A's and DEVICE-B's files are carried, in both directions.
    copySyncFolders(package(), otherPackage, QStringLiteral("DEVICE-A"));
    copySyncFolders(otherPackage, package(), QStringLiteral("DEVICE-B"));
}

void copyFolder(const QString &from, const QString &to)
{
    QDir().mkpath(to);
    const QDir source(from);
    for (const QFileInfo &entry : source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString target = to + QLatin1Char('/') + entry.fileName();
        if (entry.isDir()) {
            copyFolder(entry.filePath(), target);
        } else {
            // The target is removed first, because QFile::copy does not replace an existing file.
            // Files in the target that the source does not have are kept.
            QFile::remove(target);
            QFile::copy(entry.filePath(), target);
        }
    }
}

void copySyncFolders(const QString &from, const QString &to, const QString &deviceID)
{
    // Only what the device itself wrote is carried: its device file and its change folder, never a
    // store.
    const QString deviceFile = QStringLiteral("/Devices/") + deviceID + QStringLiteral(".device");
    QDir().mkpath(to + QStringLiteral("/Devices"));
    QFile::remove(to + deviceFile);
    QFile::copy(from + deviceFile, to + deviceFile);
    copyFolder(from + QStringLiteral("/Changes/") + deviceID, to + QStringLiteral("/Changes/") + deviceID);
}

QMap<qint64, QString> changeFilesOf(const QString &package, const QString &deviceID)
{
    QMap<qint64, QString> files;
    QDir folder(package + QStringLiteral("/Changes/") + deviceID);
    // Change files sit one level down, in bucket folders. Names that do not parse are skipped, and
    // of two files with the same iteration the one found last is kept.
    for (const QString &bucket : folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QDir bucketFolder(folder.filePath(bucket));
        for (const QFileInfo &file : bucketFolder.entryInfoList({ QStringLiteral("*.change") }, QDir::Files)) {
            const std::optional<SPIterationInfo> info = SPIterationInfo::parse(file.completeBaseName());
            if (info)
                files.insert(info->key().iteration(), file.filePath());
        }
    }
    return files;
}

SPChangeSet changeSetOfFile(const QString &path, qint64 iteration)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    Error error;
    const std::optional<SPStoredChangeSet> stored = SPSyncFolderFiles::readChangeFile(file.readAll(), iteration, &error);
    EXPECT_TRUE(stored) << error.toString().toStdString();
    // When reading fails, the test is marked failed and an empty change set is returned.
    return stored ? stored->changeSet : SPChangeSet();
}
