// A package of the previous major version imported end to end: store migrated, layouts converted, the
// attachment layout split off for attachable document types, the client report added.
#include "Migration/Store/OldStoreFixture.h"
#include "Migration/Legacy/OldLayoutArchive.h"

#include "Layout/Records/MOLayoutContent.h"
#include "Migration/Import/INDBV2ToV3Importer.h"
#include "Migration/Layout/ILLayoutMigrationEditing.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOLayout.h"
#include "Model/Identity/SPUniqueIDGenerator.h"
#include "Model/Parameters/ContextParameters.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Storage/Backup/INDBBackupManager.h"
#include "Storage/Document/AmbrelDocumentServices.h"
#include "Storage/Document/INDocumentController.h"
#include "Storage/Document/INPersistentDocument.h"
#include "Storage/Package/INDBDeviceLock.h"
#include "Storage/Package/INDBLocationCoordinator.h"
#include "Storage/Package/StorageFileSystem.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QSettings>

namespace {

// Stored as this device's ID by the fixture. The lock test also uses it as the per-device folder
// name under Database.
const QString kDevice = QStringLiteral("DEVICE-A");

// Moves to a Trash folder of the test.
class TestTrash : public StorageFileSystem
{
public:
    // Stands in for the system trash by renaming items into a folder inside the test directory, so
    // tests can check what an import replaced.
    explicit TestTrash(QString folder)
        : m_folder(std::move(folder))
    { }
    // Creates the trash folder on demand and keeps the item's file name. A failed rename reports
    // error code 1. trashedPath may be null.
    bool moveToTrash(const QString &path, QString *trashedPath, Error *error) override
    {
        QDir().mkpath(m_folder);
        const QString target = m_folder + QLatin1Char('/') + QFileInfo(path).fileName();
        if (!QDir().rename(path, target))
            return Error::set(error, QStringLiteral("Test"), 1, QStringLiteral("cannot trash"));
        if (trashedPath)
            *trashedPath = target;
        return true;
    }

private:
    QString m_folder;
};

// The members are built in declaration order: m_dir comes first because the settings file and the
// Trash folder are paths inside it, and m_backupManager takes the already built m_defaults and
// m_trash.
class ImportPreviousVersion : public ::testing::Test
{
protected:
    ImportPreviousVersion()
        : m_defaults(std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat))
        , m_trash(m_dir.filePath(QStringLiteral("Trash")))
        , m_backupManager(m_defaults, m_trash)
    {
        // The value comes first and the key second. Stores written during the test therefore see
        // DEVICE-A as this device.
        m_defaults.setValue(kDevice, QString::fromLatin1(SPUniqueIDGenerator::kDeviceIDKey));
        QDir().mkpath(m_dir.filePath(QStringLiteral("Backups")));
        m_backupManager.setDefaultBackupPath(m_dir.filePath(QStringLiteral("Backups")));
        // Installs a process-wide store migrator. The destructor resets it so it does not carry
        // over into later tests.
        INStoreMigration::install();
    }
    ~ImportPreviousVersion() override { AmbrelDocumentServices::setStoreMigrator({}); }

    // Starts from the standard services and swaps in the fixture's settings, backup manager and
    // trash. Imports and opened documents then touch only the temporary directory.
    INDocumentServices services()
    {
        INDocumentServices services = AmbrelDocumentServices::standard();
        services.defaults = &m_defaults;
        services.backupManager = &m_backupManager;
        services.fileSystem = &m_trash;
        return services;
    }

    // A model-2 store with the invoice and reminder types both on the document layout "Invoice".
    static void writeOldStore(const QString &path, const QString &documentNumber)
    {
        // Creates the package folder first, since the store file goes inside it.
        QDir().mkpath(QFileInfo(path).path());
        OldStore store(path, QStringLiteral("Ambrel2"));
        ManagedObject *layout = store.insert("Layout", { { "name", "Invoice" }, { "fileName", "Invoice.invoicelayout" },
                                                         { "layoutType", "_$(EntryLayout)" } });
        // Both entry types point at the one layout object; only Reminder is attachable. The
        // importer must split an attachment copy off for Reminder alone.
        for (const char *type : { "Invoice", "Reminder" }) {
            ManagedObject *entryType = store.insert(
                "EntryType", { { "typeName", type }, { "isBuiltIn", true }, { "isAttachable", QByteArray(type) == "Reminder" } });
            entryType->setValueForKey(layout->toVariant(), "layout");
        }
        // One entry of type Invoice whose number the tests read back after the import.
        store.insert("Entry", { { "nr", documentNumber }, { "type", "Invoice" } });
        store.save();
    }

    // Creates parent folders as needed. ASSERT_TRUE here returns only from this helper; the
    // failure is still recorded for the test.
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    // Paths are sorted because QDirIterator gives no fixed order. Each path is hashed together
    // with its bytes, so an added, removed, renamed or changed file alters the result.
    static QByteArray folderChecksum(const QString &folder)
    {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        QStringList files;
        QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext())
            files << it.next();
        files.sort();
        for (const QString &path : std::as_const(files)) {
            QFile file(path);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly));
            hash.addData(path.toUtf8());
            hash.addData(file.readAll());
        }
        return hash.result();
    }

    QTemporaryDir m_dir;
    UserDefaults m_defaults;
    TestTrash m_trash;
    INDBBackupManager m_backupManager;
};

TEST_F(ImportPreviousVersion, Package_BecomesACurrentDatabase)
{
    const QString old = m_dir.filePath(QStringLiteral("Shop.ambreldb"));
    writeOldStore(old + QStringLiteral("/Ambrel.db"), QStringLiteral("R-1"));
    // One valid layout, one damaged layout with a layout extension, and one file that is not a
    // layout.
    writeFile(old + QStringLiteral("/Layouts/Invoice.invoicelayout"), OldLayoutArchive::documentLayout());
    writeFile(old + QStringLiteral("/Layouts/Broken.ambrellayout"), "not a layout");
    writeFile(old + QStringLiteral("/Layouts/readme.txt"), "notes");
    const QString target = m_dir.filePath(QStringLiteral("Shop.ambreldb3"));
    // A package already at the target, which must be moved to the trash rather than merged into.
    writeFile(target + QStringLiteral("/Info.plist"), "an earlier package in the way");
    // Taken before the import so the test can show that the source package is only read.
    const QByteArray oldBefore = folderChecksum(old);

    INDBV2ToV3Importer importer(services());
    QList<double> progress;
    // Records every progress value so the order and the end points can be checked afterwards.
    importer.setProgressHandler([&](double value) { progress.append(value); });
    Error error;
    ASSERT_TRUE(importer.importFromURL(old, target, &error)) << error.toString().toStdString();

    EXPECT_EQ(folderChecksum(old), oldBefore);
    EXPECT_TRUE(QFile::exists(m_dir.filePath(QStringLiteral("Trash/Shop.ambreldb3/Info.plist"))));
    // The first reports must be exactly 0, 0.1 and 0.2, and no report may be lower than the one
    // before it. Both the second-to-last and the last report must be 1.0.
    ASSERT_GE(progress.size(), 6);
    EXPECT_EQ(progress.mid(0, 3), QList<double>({ 0, 0.1, 0.2 }));
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_NEAR(progress.at(progress.size() - 2), 1.0, 1e-9); // every layout item before the database opens
    EXPECT_DOUBLE_EQ(progress.last(), 1.0);
    // The damaged layout is left out; the other file is not a layout.
    EXPECT_TRUE(QFileInfo(target + QStringLiteral("/Layouts/Invoice.alayout")).isDir());
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/Layouts/Broken.alayout")));
    EXPECT_FALSE(QFileInfo::exists(target + QStringLiteral("/Layouts/readme.alayout")));

    INPersistentDocument document(services());
    ASSERT_TRUE(document.open(target, &error)) << error.toString().toStdString();
    ManagedObjectContext &context = *document.managedObjectContext();
    // The imported store keeps the entry written into the old one, number "R-1".
    EXPECT_EQ(context.executeFetchRequest(FetchRequest("Entry")).value(0)->valueForKey("nr").toString(), "R-1");
    MOEntryType *invoice = MOEntryType::entryTypeForTypeName("Invoice", context);
    MOEntryType *reminder = MOEntryType::entryTypeForTypeName("Reminder", context);
    ASSERT_TRUE(invoice && reminder);
    ASSERT_TRUE(invoice->layout() && reminder->layout());
    // The invoice keeps the document layout; the reminder has an attachment copy of it.
    EXPECT_EQ(invoice->layout()->scope(), "Entry");
    EXPECT_EQ(invoice->layout()->fileName(), "Invoice.alayout");
    // The reminder gets a layout object of its own, while the invoice's layout stays a document
    // layout.
    EXPECT_NE(reminder->layout(), invoice->layout());
    EXPECT_EQ(reminder->layout()->scope(), "Attachment");
    // Loads the layout contents from the package's files, not only the records, to check the
    // converted layouts themselves.
    const std::shared_ptr<ILLayout> original = MOLayoutContent::loadLayout(*invoice->layout(), &error);
    const std::shared_ptr<ILLayout> attachment = MOLayoutContent::loadLayout(*reminder->layout(), &error);
    ASSERT_TRUE(original && attachment) << error.toString().toStdString();
    EXPECT_EQ(original->scope(), "Entry");
    // The converted content carries layout version 5, the version the layout migration raises
    // layouts to.
    EXPECT_EQ(original->layoutVersion(), 5);
    EXPECT_EQ(attachment->scope(), "Attachment");
    QStringList attachmentPaths;
    // The visitor only collects each placeholder as "objectKeyPath|keyPath" and returns false, as
    // every read-only use of editPlaceholders in these tests does.
    ILLayoutMigrationEditing::editPlaceholders(*attachment, [&](std::shared_ptr<ILPlaceholder> &placeholder) {
        attachmentPaths << placeholder->objectKeyPath() + QLatin1Char('|') + placeholder->keyPath();
        return false;
    });
    EXPECT_TRUE(attachmentPaths.contains("entry.sourceEntry|discountRate")) << attachmentPaths.join(' ').toStdString();
    EXPECT_TRUE(attachmentPaths.contains("entry|nr")) << attachmentPaths.join(' ').toStdString();
    // The client report is there and named by its parameter.
    auto *clientReport = dynamic_cast<MOLayout *>(ManagedObject::fromVariant(
        ContextParameters::parameterObjectValueForName(context, "INLayoutClientReport")));
    ASSERT_TRUE(clientReport);
    EXPECT_EQ(clientReport->scope(), "ClientReport");
}

TEST_F(ImportPreviousVersion, SyncedPackageWithoutThisDevice_ImportsTheNewestStore)
{
    const QString old = m_dir.filePath(QStringLiteral("Shop.ambrelsyncdb"));
    // A synced package keeps one store per device under Database; neither D1 nor D2 is this
    // device.
    const QString older = old + QStringLiteral("/Database/D1/Ambrel.db");
    const QString newer = old + QStringLiteral("/Database/D2/Ambrel.db");
    writeOldStore(older, QStringLiteral("from D1"));
    writeOldStore(newer, QStringLiteral("from D2"));
    QFile olderFile(older);
    // The file is opened so its modification time can be set three days back, which makes D2's
    // store the newer one.
    ASSERT_TRUE(olderFile.open(QIODevice::ReadWrite));
    olderFile.setFileTime(QDateTime::currentDateTime().addDays(-3), QFileDevice::FileModificationTime);
    olderFile.close();
    // Candidate stores are listed newest first, and the import takes the first, so "from D2" is
    // the entry that arrives.
    EXPECT_EQ(INDBV2ToV3Importer::databaseURLsForLocationURL(old), QStringList({ newer, older }));

    const QString target = m_dir.filePath(QStringLiteral("Synced.ambreldb3"));
    INDBV2ToV3Importer importer(services());
    Error error;
    ASSERT_TRUE(importer.importFromURL(old, target, &error)) << error.toString().toStdString();
    INPersistentDocument document(services());
    ASSERT_TRUE(document.open(target, &error)) << error.toString().toStdString();
    EXPECT_EQ(document.managedObjectContext()->executeFetchRequest(FetchRequest("Entry")).value(0)->valueForKey("nr").toString(),
              "from D2");
}

TEST_F(ImportPreviousVersion, TargetOpenAsADatabase_IsClosedBeforeItIsReplaced)
{
    const QString old = m_dir.filePath(QStringLiteral("Shop.ambreldb"));
    writeOldStore(old + QStringLiteral("/Ambrel.db"), QStringLiteral("R-1"));
    const QString target = m_dir.filePath(QStringLiteral("Open.ambreldb3"));
    // The target is opened as a document in this process and registered with the shared controller
    // before the import runs.
    INPersistentDocument open(services());
    ASSERT_TRUE(open.open(target));
    INDocumentController::sharedDocumentController().addDocument(&open);

    INDBV2ToV3Importer importer(services());
    Error error;
    ASSERT_TRUE(importer.importFromURL(old, target, &error)) << error.toString().toStdString();
    // The import must close that document and drop it from the controller before it moves the
    // package to the trash.
    EXPECT_FALSE(open.isOpen());
    EXPECT_FALSE(INDocumentController::sharedDocumentController().documentForPath(target));
    EXPECT_TRUE(QFileInfo(m_dir.filePath(QStringLiteral("Trash/Open.ambreldb3"))).isDir());
}

TEST_F(ImportPreviousVersion, TargetOpenInAnotherProcess_IsRefusedAndLeftInPlace)
{
    const QString old = m_dir.filePath(QStringLiteral("Shop.ambreldb"));
    writeOldStore(old + QStringLiteral("/Ambrel.db"), QStringLiteral("R-1"));
    const QString target = m_dir.filePath(QStringLiteral("Busy.ambreldb3"));
    // A store file under this device's folder, whose content "in use" must still be there after
    // the refused import.
    writeFile(target + QStringLiteral("/Database/") + kDevice + QStringLiteral("/Ambrel.db"), "in use");
    // Stands in for another process holding the package open on this device.
    const std::unique_ptr<INDBDeviceLock> other = INDBLocationCoordinator(target, kDevice, m_trash).lockDevice();
    ASSERT_TRUE(other);

    INDBV2ToV3Importer importer(services());
    Error error;
    EXPECT_FALSE(importer.importFromURL(old, target, &error));
    EXPECT_TRUE(error.localizedDescription().contains("already open")) << error.toString().toStdString();
    QFile store(target + QStringLiteral("/Database/") + kDevice + QStringLiteral("/Ambrel.db"));
    ASSERT_TRUE(store.open(QIODevice::ReadOnly));
    // The refused import leaves the existing store untouched, and nothing is moved to the trash.
    EXPECT_EQ(store.readAll(), "in use");
    EXPECT_FALSE(QFileInfo::exists(m_dir.filePath(QStringLiteral("Trash/Busy.ambreldb3"))));
}

TEST_F(ImportPreviousVersion, ClientReportThatCannotBeAdded_FailsTheImport)
{
    const QString old = m_dir.filePath(QStringLiteral("Shop.ambreldb"));
    writeOldStore(old + QStringLiteral("/Ambrel.db"), QStringLiteral("R-1"));
    writeFile(old + QStringLiteral("/Layouts/readme.txt"), "no layout");
    const QString target = m_dir.filePath(QStringLiteral("Shop.ambreldb3"));
    INDBV2ToV3Importer importer(services());
    // Once the layouts are converted, nothing more can be put into the layouts folder.
    importer.setProgressHandler([&](double progress) {
        const QString layouts = target + QStringLiteral("/Layouts");
        // The isDir check makes the replacement happen only once: after it, Layouts is a file and
        // later reports skip it.
        if (progress > 0.2 && QFileInfo(layouts).isDir()) {
            ASSERT_TRUE(QDir(layouts).removeRecursively());
            writeFile(layouts, "a file in the way");
        }
    });
    Error error;
    EXPECT_FALSE(importer.importFromURL(old, target, &error));
    // The failure must come with an error, not only a false result.
    EXPECT_FALSE(error.isNull());
}

TEST_F(ImportPreviousVersion, PackageWithoutStore_FailsAndChangesNothing)
{
    const QString old = m_dir.filePath(QStringLiteral("Empty.ambreldb"));
    // An empty package folder with no store in it.
    QDir().mkpath(old);
    const QString target = m_dir.filePath(QStringLiteral("Empty.ambreldb3"));
    INDBV2ToV3Importer importer(services());
    Error error;
    EXPECT_FALSE(importer.importFromURL(old, target, &error));
    EXPECT_TRUE(error.localizedDescription().contains("holds no database")) << error.toString().toStdString();
    // The failed import creates nothing at the target path.
    EXPECT_FALSE(QFileInfo::exists(target));
}

} // namespace
