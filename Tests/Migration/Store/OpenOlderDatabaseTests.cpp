// A database package whose store was written by an older model opens through the document: backed up
// ("BeforeMigration"), migrated with progress, opened; a migration that fails leaves the store and its
// backup as they were and fails the open with the cause.
#include "OldStoreFixture.h"

#include "Model/Identity/SPUniqueIDGenerator.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Storage/Backup/INDBBackupManager.h"
#include "Storage/Document/AmbrelDocumentServices.h"
#include "Storage/Document/INPersistentDocument.h"
#include "Storage/Package/StorageFileSystem.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSettings>

namespace {

const QString kOpeningDevice = QStringLiteral("DEVICE-A");

class OpenOlderDatabase : public ::testing::Test
{
protected:
    OpenOlderDatabase()
        : m_defaults(std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat))
        , m_backupManager(m_defaults, m_fileSystem)
    {
        m_defaults.setValue(kOpeningDevice, QString::fromLatin1(SPUniqueIDGenerator::kDeviceIDKey));
        QDir().mkpath(backups());
        m_backupManager.setDefaultBackupPath(backups());
        INStoreMigration::install([this](double progress) { m_progress.append(progress); });
    }
    ~OpenOlderDatabase() override { AmbrelDocumentServices::setStoreMigrator({}); }

    INDocumentServices services()
    {
        INDocumentServices services = AmbrelDocumentServices::standard();
        services.defaults = &m_defaults;
        services.backupManager = &m_backupManager;
        services.fileSystem = &m_fileSystem;
        return services;
    }
    QString package() const { return m_dir.filePath(QStringLiteral("Shop.ambreldb3")); }
    QString store() const
    {
        return package() + QStringLiteral("/Database/") + kOpeningDevice + QStringLiteral("/Ambrel.db");
    }
    QString backups() const { return m_dir.filePath(QStringLiteral("Backups")); }
    QStringList backupFiles() const { return QDir(backups()).entryList(QDir::Files); }
    QStringList storeFolder() const { return QDir(QFileInfo(store()).path()).entryList(QDir::Files); }
    QByteArray checksum(const QString &path) const
    {
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }

    // A model-2 store with a client and `lines` line items on one invoice.
    void writeModel2Store(int lines)
    {
        QDir().mkpath(QFileInfo(store()).path());
        OldStore old(store(), QStringLiteral("Ambrel2"));
        ManagedObject *client = old.insert("Client", { { "company", "ACME" } });
        ManagedObject *invoice = old.insert("Entry", { { "nr", "R1" }, { "type", "Invoice" } });
        invoice->setValueForKey(client->toVariant(), "client");
        for (int i = 0; i < lines; ++i) {
            ManagedObject *line = old.insert(
                "LineItem", { { "title", QStringLiteral("Line %1 with some text to fill the page").arg(i) },
                              { "netPrice", "10" }, { "tax", "19" } });
            line->setValueForKey(invoice->toVariant(), "entry");
        }
        old.save();
    }

    QTemporaryDir m_dir;
    UserDefaults m_defaults;
    StorageFileSystem m_fileSystem;
    INDBBackupManager m_backupManager;
    QList<double> m_progress;
};

TEST_F(OpenOlderDatabase, OlderStore_OpensMigratedAfterItsBackup)
{
    writeModel2Store(3);
    INDocumentServices watched = services();
    QList<double> documentProgress; // what the document's own watcher (its progress window) is told
    watched.migrationProgress = [&](double progress) { documentProgress.append(progress); };
    INPersistentDocument document(watched);
    Error error;
    ASSERT_TRUE(document.open(package(), &error)) << error.toString().toStdString();
    const QList<ManagedObject *> entries = document.managedObjectContext()->executeFetchRequest(
        FetchRequest(QStringLiteral("Entry")));
    ASSERT_EQ(entries.size(), 1);
    EXPECT_EQ(entries[0]->valueForKeyPath(QStringLiteral("client.company")).toString(), QStringLiteral("ACME"));
    EXPECT_EQ(entries[0]->valueForKeyPath(QStringLiteral("entryType.typeName")).toString(), QStringLiteral("Invoice"));
    EXPECT_EQ(entries[0]->relatedObjects(QStringLiteral("lineItems")).size(), 3);
    ASSERT_FALSE(m_progress.isEmpty());
    EXPECT_DOUBLE_EQ(m_progress.last(), 1.0);
    // The window is told the migration's progress, then that of storing the migrated client's defaults once.
    ASSERT_GT(documentProgress.size(), m_progress.size());
    EXPECT_EQ(documentProgress.mid(0, m_progress.size()), m_progress);
    EXPECT_DOUBLE_EQ(documentProgress.last(), 1.0);
    const QStringList backupsMade = backupFiles();
    ASSERT_EQ(backupsMade.size(), 1);
    EXPECT_TRUE(backupsMade[0].startsWith(QStringLiteral("BeforeMigration-Shop-"))) << backupsMade[0].toStdString();
    // Nothing of the migration is left beside the store.
    EXPECT_TRUE(storeFolder().filter(QStringLiteral("Ambrel.Ambrel")).isEmpty()) << storeFolder().join(' ').toStdString();
}

TEST_F(OpenOlderDatabase, FailedMigration_LeavesStoreAndBackupAsTheyWere)
{
    writeModel2Store(400);
    // Damage the pages at the end of the file, where the line items are: the metadata still reads,
    // the migration fails half way through.
    {
        QFile file(store());
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const qint64 size = file.size();
        ASSERT_GT(size, 64 * 1024);
        file.seek(size - 16 * 1024);
        file.write(QByteArray(12 * 1024, '\x5a'));
    }
    const QByteArray before = checksum(store());
    INPersistentDocument document(services());
    Error error;
    EXPECT_FALSE(document.open(package(), &error));
    EXPECT_FALSE(document.isOpen());
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("from the data model “Ambrel2”")))
        << error.toString().toStdString();
    EXPECT_EQ(checksum(store()), before);
    EXPECT_TRUE(storeFolder().filter(QStringLiteral("Ambrel.Ambrel")).isEmpty()) << storeFolder().join(' ').toStdString();
    EXPECT_FALSE(QFile::exists(store() + QStringLiteral("-journal")));
    const QStringList backupsMade = backupFiles();
    ASSERT_EQ(backupsMade.size(), 1);
    const QByteArray backup = checksum(backups() + QLatin1Char('/') + backupsMade[0]);
    // A second attempt fails the same way and leaves everything as it was, the first backup included.
    INPersistentDocument again(services());
    EXPECT_FALSE(again.open(package()));
    EXPECT_EQ(checksum(store()), before);
    EXPECT_EQ(checksum(backups() + QLatin1Char('/') + backupsMade[0]), backup);
}

TEST(AmbrelDocumentServices, ListsEveryShippedVersionOldestFirst)
{
    const INDocumentServices services = AmbrelDocumentServices::standard();
    EXPECT_EQ(services.modelVersions,
              QStringList({ "Ambrel2", "Ambrel3", "Ambrel20", "Ambrel22",
                            QString::fromLatin1(AmbrelModel::kCurrentVersionName) }));
}

} // namespace
