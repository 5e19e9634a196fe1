// Devices of one database for the sync tests: each opens its own store inside the package it sees (one
// package shared by all, or a package of its own that a courier keeps in step), runs the real engine and
// can be killed between a save and a sync. Plus a canonical text of a store's content to compare devices.
#pragma once

#include "QtPrinters.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Storage/Document/SPSyncManager.h"
#include "Sync/Manager/SPSyncEngine.h"
#include "Sync/SyncLog.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantMap>
#include <gtest/gtest.h>

#include <memory>
#include <ostream>

class SyncDevice : private SPSyncManagerDelegate
{
public:
    SyncDevice(QString packagePath, QString deviceID);
    ~SyncDevice() override;

    const QString &packagePath() const { return m_packagePath; }
    const QString &deviceID() const { return m_deviceID; }
    QString storePath() const;

    // The document's open sequence: sync folders and registration, a copy of the newest other store when
    // this device has none, the store, the engine attached to the context. False and *error on failure.
    bool open(Error *error = nullptr);
    bool isOpen() const { return m_context != nullptr; }
    // Local changes pushed in parts of about this many bytes of save records (0: the adapter's default),
    // from the next open on.
    void setPartBytes(qint64 bytes) { m_partBytes = bytes; }
    // One sync takes in at most about this many objects of other devices (0: the default), from the next
    // open on.
    void setIncomingObjectLimit(qint64 objects) { m_incomingObjectLimit = objects; }
    // Whether events run between the parts of a push (as in the application), from the next open on.
    // Off where several devices share the process and one's sync must not run inside another's.
    void setEventsBetweenParts(bool run) { m_eventsBetweenParts = run; }
    // Gone without a sync, as at a crash: what was saved stays in the store and the folders.
    void kill();

    // One sync, at once; true when it succeeded.
    bool sync();
    const Error &lastError() const { return m_lastError; }
    const Error &lastNotice() const { return m_lastNotice; }
    int dirtyReports() const { return m_dirtyReports; }

    ManagedObjectContext &context() const { return *m_context; }
    SPSyncEngine &engine() const { return *m_engine; }
    std::shared_ptr<PersistentStoreCoordinator> coordinator() const { return m_coordinator; }

    // A new object with these values (to-one values given as objects); its unique id.
    ManagedObject *insert(const QString &entityName, const QVariantMap &values = {});
    ManagedObject *object(const QString &uniqueID) const;
    void set(const QString &uniqueID, const QString &key, const QVariant &value);
    void save();

    // Every object of every entity, by unique id, with its stored attributes and to-one ids: equal texts
    // mean equal stores.
    QString exportContent() const;

private:
    void syncManagerWillStartSync(SPSyncManager &) override { }
    void syncManagerDidFinishSync(SPSyncManager &) override { }
    void syncManagerDidFailSync(SPSyncManager &, const Error &error) override { m_lastError = error; }
    void syncManagerDidFinishSyncWithNotice(SPSyncManager &, const Error &notice) override { m_lastNotice = notice; }
    void fileBasedSyncAdapterDidBecomeDirty() override { ++m_dirtyReports; }

    QString m_packagePath;
    QString m_deviceID;
    std::unique_ptr<SPSyncEngine> m_engine;
    std::shared_ptr<PersistentStoreCoordinator> m_coordinator;
    std::unique_ptr<ManagedObjectContext> m_context;
    Error m_lastError;
    Error m_lastNotice;
    int m_dirtyReports = 0;
    qint64 m_partBytes = 0;
    qint64 m_incomingObjectLimit = 0;
    bool m_eventsBetweenParts = true;
};

// The set-up of the tests of devices sharing one package: a package of its own for each test, the model
// loaded, devices opened on it or on a package apart that a service keeps in step with it.
class SyncPackageTest : public ::testing::Test
{
protected:
    void SetUp() override;

    QString package() const { return m_dir.filePath(QStringLiteral("Shop.ambreldb3")); }
    // The device on the package (or on `packagePath`), opened; a test failure when it does not open.
    std::unique_ptr<SyncDevice> device(const QString &id, const QString &packagePath = {}) const;
    // DEVICE-A and DEVICE-B on the package (or on `packagePath`), in step, holding A's client "Acme"; its id.
    QString startInStep(std::unique_ptr<SyncDevice> &a, std::unique_ptr<SyncDevice> &b, const QString &packagePath = {}) const;
    // DEVICE-B on a package of its own made from A's files, and in step with A once: from then on the
    // two meet only through exchange().
    std::unique_ptr<SyncDevice> deviceApart(const QString &otherPackage, SyncDevice &a) const;
    // What a sync service carries both ways between the package and the other: A's files and B's.
    void exchange(const QString &otherPackage) const;

    QTemporaryDir m_dir;
};

// Copies a folder's files into another (made when missing), replacing those of the same name.
void copyFolder(const QString &from, const QString &to);
// What a file-synchronising service carries from one device's package to another's: the files that
// device wrote.
void copySyncFolders(const QString &from, const QString &to, const QString &deviceID);
// The change files a device pushed, by iteration.
QMap<qint64, QString> changeFilesOf(const QString &package, const QString &deviceID);
// The change set of a change file (a test failure when it cannot be read).
SPChangeSet changeSetOfFile(const QString &path, qint64 iteration);

// An object's unique ID, as the sync exchanges it.
QString idOf(const ManagedObject *object);

// SQLite's own check of a store file, as the next open finds it: "ok" when every page and index is sound.
QString integrityOf(const QString &storePath);

// Makes the store file refuse inserts into the entity's table (a trigger), or accept them again (empty).
bool refuseInserts(const QString &storePath, const QString &entityName);

// A small file system of its own (a tmpfs mounted at a new folder) that can be filled to the last byte,
// for writes on a full disk. Mounting needs the right to; where it is refused, isMounted() is false and
// the test is skipped. Unmounted (lazily) when it goes.
class SmallDisk
{
public:
    explicit SmallDisk(qint64 bytes);
    ~SmallDisk();
    SmallDisk(const SmallDisk &) = delete;
    SmallDisk &operator=(const SmallDisk &) = delete;

    bool isMounted() const { return m_mounted; }
    const QString &path() const { return m_path; }
    // Writes a filler file until the disk has no more than `leave` bytes free; empty() removes it.
    void fill(qint64 leave = 0);
    void empty();

private:
    QString m_path;
    bool m_mounted = false;
};

// Collects the sync decisions logged while it lives.
class DecisionRecorder
{
public:
    DecisionRecorder();
    ~DecisionRecorder();
    QList<SPSyncDecision> decisions;
    // Whether some decision concerned the object (and key, when given).
    bool concerns(const QString &objectID, const QString &key = {}) const;
    bool excusesLoss(const QString &objectID, const QString &key = {}, const QString &value = {}) const;

private:
    SyncLog::DecisionObserver m_previous;
};

// The value text exportContent uses.
QString exportValue(const QVariant &value);

// Whether one of the decisions explains why an acknowledged change is not there: a deletion that won
// over the object's changes, or (given a key) a decision that dropped exactly that value (in
// exportValue's text) of the key. Any other decision on the object explains nothing.
bool decisionsExcuseLoss(const QList<SPSyncDecision> &decisions, const QString &objectID, const QString &key = {},
                         const QString &value = {});

