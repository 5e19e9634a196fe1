// Helpers of the document and background-work tests: a small data model in three versions
// (data/DocumentTest1..3.json; 2 is the current one), a stored object that records its saves into the
// context's sync change set as the model's stored-object base does, parameters kept in "Parameter"
// objects, a sync manager and an HTTP service that record what they are asked, and a fixture with
// private user defaults, backup folder and Trash.
#pragma once

#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Storage/Backup/INDBBackupManager.h"
#include "Storage/Document/INDocumentHTTPService.h"
#include "Storage/Document/INDocumentParams.h"
#include "Storage/Document/INDocumentServices.h"
#include "Storage/Document/INPersistentDocument.h"
#include "Storage/Document/SPSyncManager.h"
#include "Storage/StorageTestSupport.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace DocumentTest {

extern const QString kDevice; // "DEVICE-A", this machine's device id in the fixture
extern const QString kCurrentVersion; // "DocumentTest2"

// The model of a version ("DocumentTest1" ... "DocumentTest3"), loaded once.
ManagedObjectModelPtr model(const QString &versionName);

// Records each save of its object into the sync change set attached to its context (the capture path of
// stored objects): inserted values, updated values, or the deletion, by unique id.
class RecordingItem : public ManagedObject
{
public:
    void awakeFromInsert() override;
    void willSave() override;
};

// The parameters as "Parameter" objects (name, value) of the context.
class TestParams : public INDocumentParams
{
public:
    explicit TestParams(ManagedObjectContext &context);
    QVariant valueForKey(const QString &key) const override;
    void setValueForKey(const QVariant &value, const QString &key) override;

private:
    ManagedObject *parameter(const QString &key) const;
    ManagedObjectContext &m_context;
};

// What every recording sync manager of a test was asked, one line per call.
struct SyncLog
{
    QStringList calls;
    bool syncing = false;
};

class RecordingSyncManager : public SPSyncManager
{
public:
    explicit RecordingSyncManager(SyncLog &log);
    void setSyncDataSource(const QString &packagePath, const QString &deviceID, double databaseVersion) override;
    void pushIterationDependingOnDevice(const QString &copiedDeviceID) override;
    void setDatabaseDataSource(ManagedObjectContext *context) override;
    bool isSyncing() const override;
    void sync() override;
    void syncAfterDelay(int seconds) override;

private:
    SyncLog &m_log;
};

class FakeHTTPService : public INDocumentHTTPService
{
public:
    bool startServer(ManagedObjectContext &context, const INDBLocationCoordinator &location, Error *error) override;
    bool isServerRunning(const ManagedObjectContext &context) const override;
    void stopServer(ManagedObjectContext &context) override;

    QStringList calls;
    bool running = false;
};

// The store at `path` written by a model version, holding one item per name.
void writeStore(const QString &path, const QString &versionName, const QStringList &itemNames);
// The item names of a current-model store, sorted; empty when it cannot be opened.
QStringList itemNamesInStore(const QString &path);
// The item names a context sees, sorted.
QStringList itemNames(ManagedObjectContext &context);
ManagedObject *insertItem(ManagedObjectContext &context, const QString &name);
// Runs the event loop until nothing it has queued for now is left (notifications, automatic saves).
void settle();

class DocumentFixture : public ::testing::Test
{
protected:
    DocumentFixture();

    // Services with the current model, versions 1 and 2, test parameters, recording sync and HTTP.
    INDocumentServices services();
    // The same with the application's data model and the model's parameters in place of the test ones.
    INDocumentServices modelServices();
    std::unique_ptr<INPersistentDocument> openDocument(const QString &packagePath, Error *error = nullptr);
    QString packagePath(const QString &name = QStringLiteral("Shop")) const;
    QString backups() const;
    QStringList backupFiles() const;

    QTemporaryDir m_dir;
    UserDefaults m_defaults;
    StorageTest::TestFileSystem m_fileSystem;
    INDBBackupManager m_backupManager;
    SyncLog m_syncLog;
    FakeHTTPService m_http;
    std::vector<Error> m_presented;
    struct OfferedBackup
    {
        QString packagePath;
        QString backupPath;
        Error error;
    };
    std::vector<OfferedBackup> m_offeredBackups;
};

} // namespace DocumentTest
