/*
 * Tests migration of a shop store across model versions listed in a manifest. Each fixture test
 * writes a store in a temporary folder, runs ProgressiveMigrationManager toward the Shop3 model,
 * and checks the migrated data, the files left in the folder, the store's bytes and any error. The
 * test policies and their hook log are registered by name and kept in statics, so SetUp resets
 * them before every test.
 */
#include "MigrationTestSupport.h"

#include "Platform/ObjectStore/Migration/MigrationError.h"
#include "Platform/ObjectStore/Migration/ProgressiveMigrationManager.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace MigrationTest;

namespace {

// Counts how often the manager asks for extra mapping models and keeps every progress value it
// reports, in order.
class RecordingDelegate : public ProgressiveMigrationDelegate
{
public:
    QList<float> progress;
    int asked = 0;
    QList<MappingModelPtr> mappingModelsForSourceModel(ProgressiveMigrationManager &, const ManagedObjectModel &) override
    {
        ++asked;
        return {}; // the manifest's own mapping stays in force
    }
    void migrationProgress(ProgressiveMigrationManager &, float value) override { progress.append(value); }
};

class ProgressiveMigrationTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        registerTestPolicies();
        // hookLog() and armed() are function statics shared by all tests, so a previous test's log
        // or armed flag would otherwise leak into this one.
        hookLog().clear();
        TestFailingPolicy::armed() = false;
        ASSERT_TRUE(m_dir.isValid());
        m_manifest = manifest();
        // The store lives alone in its own temporary folder, so filesInFolder() shows exactly what
        // a migration leaves behind.
        m_store = m_dir.filePath(QStringLiteral("Shop.db"));
    }

    // Writes two Shop1 customers, each with two orders: four orders numbered "Ada-0", "Ada-1",
    // "Bob-0" and "Bob-1", and cities such as "Town of Bob".
    void writeShop1()
    {
        writeStore(m_store, m_manifest->model(QStringLiteral("Shop1")), [](ManagedObjectContext &context) {
            for (const char *name : { "Ada", "Bob" }) {
                ManagedObject *customer = context.insertNewObject(QStringLiteral("Customer"));
                customer->setValueForKey(QString::fromLatin1(name), QStringLiteral("name"));
                customer->setValueForKey(QStringLiteral("Town of %1").arg(QString::fromLatin1(name)),
                                         QStringLiteral("city"));
                for (int i = 0; i < 2; ++i) {
                    ManagedObject *order = context.insertNewObject(QStringLiteral("Order"));
                    order->setValueForKey(QStringLiteral("%1-%2").arg(QString::fromLatin1(name)).arg(i),
                                          QStringLiteral("number"));
                    order->setValueForKey(customer->toVariant(), QStringLiteral("customer"));
                }
            }
        });
    }

    // Hashes the whole file, so an equal hash before and after shows the store was not rewritten
    // at all. If the file cannot be opened, readAll() returns nothing and only the EXPECT reports
    // it.
    QByteArray storeHash() const
    {
        QFile file(m_store);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly));
        return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
    }
    // Lists only plain files, so any step store or journal left beside the store makes the
    // comparison fail.
    QStringList filesInFolder() const { return QDir(m_dir.path()).entryList(QDir::Files); }

    QTemporaryDir m_dir;
    ModelVersionManifestPtr m_manifest;
    QString m_store;
};

// Shop1 reaches Shop3 through Shop2. The value written under "name" and "city" in Shop1 is read as
// "fullName" and "town" in Shop3, and Bob keeps both orders. Progress must never go down and must
// end at exactly 1.
TEST_F(ProgressiveMigrationTest, OlderStore_IsMigratedStepByStepAndReplacedOnce)
{
    writeShop1();
    ProgressiveMigrationManager manager(m_manifest);
    RecordingDelegate delegate;
    manager.setDelegate(&delegate);
    Error error;
    ASSERT_TRUE(manager.progressivelyMigrate(m_store, *m_manifest->model(QStringLiteral("Shop3")), &error))
        << error.toString().toStdString();

    // Nothing is left beside the store: no step file, no journal.
    EXPECT_EQ(filesInFolder(), QStringList({ "Shop.db" }));
    OpenStore migrated(m_store, m_manifest->model(QStringLiteral("Shop3")));
    const QList<ManagedObject *> customers = migrated.fetch(QStringLiteral("Customer"), QStringLiteral("fullName == 'Bob'"));
    ASSERT_EQ(customers.size(), 1);
    EXPECT_EQ(customers[0]->valueForKey(QStringLiteral("town")).toString(), QStringLiteral("Town of Bob"));
    EXPECT_EQ(customers[0]->relatedObjects(QStringLiteral("orders")).size(), 2);
    EXPECT_EQ(delegate.asked, 2); // once per step
    ASSERT_FALSE(delegate.progress.isEmpty());
    EXPECT_TRUE(std::is_sorted(delegate.progress.begin(), delegate.progress.end()));
    EXPECT_FLOAT_EQ(delegate.progress.last(), 1);
}

// A store already at the target version counts as success with a null error, and its bytes stay
// unchanged.
TEST_F(ProgressiveMigrationTest, CurrentStore_IsLeftUntouched)
{
    writeStore(m_store, m_manifest->model(QStringLiteral("Shop3")), [](ManagedObjectContext &context) {
        context.insertNewObject(QStringLiteral("Tag"));
    });
    const QByteArray before = storeHash();
    ProgressiveMigrationManager manager(m_manifest);
    Error error;
    EXPECT_TRUE(manager.progressivelyMigrate(m_store, *m_manifest->model(QStringLiteral("Shop3")), &error));
    EXPECT_TRUE(error.isNull());
    EXPECT_EQ(storeHash(), before);
    EXPECT_EQ(filesInFolder(), QStringList({ "Shop.db" }));
}

TEST_F(ProgressiveMigrationTest, FailedLaterStep_LeavesTheOriginalStoreAsItWas)
{
    writeShop1();
    const QByteArray before = storeHash();
    // TestFailingPolicy counts orders per policy instance and fails on the second one it relates.
    TestFailingPolicy::armed() = true; // the step from Shop2 to Shop3 fails half way
    ProgressiveMigrationManager manager(m_manifest);
    Error error;
    EXPECT_FALSE(manager.progressivelyMigrate(m_store, *m_manifest->model(QStringLiteral("Shop3")), &error));
    // The error is wrapped in the migration domain. Its description names both versions of the
    // failing step and carries the policy's own message.
    EXPECT_EQ(error.domain(), MigrationError::kDomain);
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("“Shop2” to “Shop3”")))
        << error.localizedDescription().toStdString();
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("The order cannot be related.")));
    EXPECT_EQ(storeHash(), before);
    EXPECT_EQ(filesInFolder(), QStringList({ "Shop.db" }));
    // And a later attempt, with the fault gone, succeeds from the original.
    TestFailingPolicy::armed() = false;
    // The same manager is reused. With the flag cleared, it migrates from the untouched Shop1
    // store.
    EXPECT_TRUE(manager.progressivelyMigrate(m_store, *m_manifest->model(QStringLiteral("Shop3")), &error));
}

TEST_F(ProgressiveMigrationTest, StoreOfAnUnknownVersion_HasNoMappingModel)
{
    // Version "Other" has no mapping leaving it in the manifest, so no migration path exists.
    const ManagedObjectModelPtr other = ManagedObjectModel::fromJson(
        R"({"version": "Other", "entities": [{"name": "Thing", "attributes": [{"name": "x", "type": "string"}]}]})");
    writeStore(m_store, other, [](ManagedObjectContext &context) { context.insertNewObject(QStringLiteral("Thing")); });
    const QByteArray before = storeHash();
    ProgressiveMigrationManager manager(m_manifest);
    Error error;
    EXPECT_FALSE(manager.progressivelyMigrate(m_store, *m_manifest->model(QStringLiteral("Shop3")), &error));
    EXPECT_EQ(error.localizedDescription(), QStringLiteral("No mapping model found in bundle"));
    EXPECT_EQ(error.code(), MigrationError::kCode);
    EXPECT_EQ(storeHash(), before);

    Error missing;
    // A path with no store behind it also fails and sets an error.
    EXPECT_FALSE(manager.progressivelyMigrate(m_dir.filePath(QStringLiteral("none.db")),
                                              *m_manifest->model(QStringLiteral("Shop3")), &missing));
    EXPECT_FALSE(missing.isNull());
}

TEST_F(ProgressiveMigrationTest, SeveralMappingsFromOneVersion_TheEarliestDestinationWins)
{
    writeShop1();
    const ModelVersionManifestPtr direct = manifest(QStringLiteral("ManifestDirect.json"));
    ProgressiveMigrationManager manager(direct);
    // No error pointer is passed; the call is made without one.
    ASSERT_TRUE(manager.progressivelyMigrate(m_store, *direct->model(QStringLiteral("Shop3"))));
    // The mapping to Shop2 (listed second, but Shop2 comes before Shop3) ran: its policy recorded.
    EXPECT_TRUE(hookLog().contains(QStringLiteral("begin:CustomerToCustomer")));
}

// Loading fails for a manifest whose mapping points back to an earlier version. Loading also fails
// for "Nothing.json", with the same error object reused.
TEST(ModelVersionManifest, MappingTowardAnOlderVersion_IsRefused)
{
    Error error;
    EXPECT_FALSE(ModelVersionManifest::fromFile(dataPath(QStringLiteral("ManifestBackward.json")), &error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("does not lead to a later listed version")));
    EXPECT_FALSE(ModelVersionManifest::fromFile(dataPath(QStringLiteral("Nothing.json")), &error));
}

TEST(ProgressiveMigrationManager, DestinationPath_NamesTheModelBeforeTheExtension)
{
    // The model name goes between the base name and the extension: "Ambrel.db" with "M" gives
    // "Ambrel.M.db".
    EXPECT_EQ(ProgressiveMigrationManager::destinationStorePath(QStringLiteral("/a/b/Ambrel.db"), QStringLiteral("M")),
              QStringLiteral("/a/b/Ambrel.M.db"));
}

} // namespace
