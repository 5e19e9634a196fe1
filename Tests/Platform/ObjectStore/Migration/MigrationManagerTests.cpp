/*
 * Tests migrating stores between model versions with mapping descriptions read from files and from
 * JSON text. The fixture resets the shared test policies, the hook log and the failing policy, and
 * names a source and a destination file in a temporary directory; writeShop1 fills the source with
 * a small shop. Most tests run migrateStore, then open the destination with the newer model and
 * check values, relationships, carried save records and metadata, the order of hooks, batching
 * with progress reports, and cleanup after a failure. The last two tests check that malformed
 * mapping descriptions, and ones that do not fit the models, are refused.
 */
#include "MigrationTestSupport.h"

#include "Platform/ObjectStore/Migration/MigrationError.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

using namespace MigrationTest;

namespace {

class MigrationManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The hook log and the failing policy's armed flag are reached through functions returning
        // references, and are cleared here, so leftovers from one test cannot reach the next.
        registerTestPolicies();
        hookLog().clear();
        TestFailingPolicy::armed() = false;
        ASSERT_TRUE(m_dir.isValid());
        m_manifest = manifest();
        m_source = m_dir.filePath(QStringLiteral("Shop.db"));
        m_destination = m_dir.filePath(QStringLiteral("Shop.Shop2.db"));
    }

    ManagedObjectModelPtr model(const QString &version) const { return m_manifest->model(version); }

    // Ada (Berlin) with A1 (tags x, y) and A2 (tag y); Bob (Paris) with B1 and the order "void".
    void writeShop1()
    {
        writeStore(m_source, model(QStringLiteral("Shop1")), [](ManagedObjectContext &context) {
            // Sets each given key in turn. Amounts are given as strings such as "10.50" and set
            // through setValueForKey like any other value.
            auto insert = [&](const QString &entity, const QVariantMap &values) {
                ManagedObject *object = context.insertNewObject(entity);
                for (auto it = values.begin(); it != values.end(); ++it)
                    object->setValueForKey(it.value(), it.key());
                return object;
            };
            ManagedObject *ada = insert(QStringLiteral("Customer"), { { "name", "Ada" }, { "city", "Berlin" } });
            ManagedObject *bob = insert(QStringLiteral("Customer"), { { "name", "Bob" }, { "city", "Paris" } });
            ManagedObject *x = insert(QStringLiteral("Tag"), { { "label", "x" } });
            ManagedObject *y = insert(QStringLiteral("Tag"), { { "label", "y" } });
            ManagedObject *a1 = insert(QStringLiteral("Order"), { { "number", "A1" }, { "amount", "10.50" } });
            ManagedObject *a2 = insert(QStringLiteral("Order"), { { "number", "A2" }, { "amount", "5" } });
            ManagedObject *b1 = insert(QStringLiteral("Order"), { { "number", "B1" }, { "amount", "7" } });
            ManagedObject *voided = insert(QStringLiteral("Order"), { { "number", "void" }, { "amount", "1" } });
            for (ManagedObject *order : { a1, a2 })
                order->setValueForKey(ada->toVariant(), QStringLiteral("customer"));
            for (ManagedObject *order : { b1, voided })
                order->setValueForKey(bob->toVariant(), QStringLiteral("customer"));
            // A1 gets tags x and y and A2 gets y, so tag y has two orders and tag x one.
            a1->setValueForKey(QVariantList { x->toVariant(), y->toVariant() }, QStringLiteral("tags"));
            a2->setValueForKey(QVariantList { y->toVariant() }, QStringLiteral("tags"));
        });
    }

    MappingModelPtr mapping(const QString &file) const
    {
        Error error;
        // On failure the error text is reported and the null result is returned. EXPECT is used
        // because gtest's ASSERT macros need a function returning void.
        MappingModelPtr loaded = MappingModel::fromFile(dataPath(file), &error);
        EXPECT_TRUE(loaded) << error.toString().toStdString();
        return loaded;
    }

    static QStringList values(const QList<ManagedObject *> &objects, const QString &key)
    {
        QStringList result;
        for (const ManagedObject *object : objects)
            result << object->valueForKey(key).toString();
        // Sorted, so checks compare members regardless of fetch order.
        result.sort();
        return result;
    }

    QTemporaryDir m_dir;
    ModelVersionManifestPtr m_manifest;
    QString m_source;
    QString m_destination;
};

TEST_F(MigrationManagerTest, CopyMapping_MapsValuesRelationshipsAndFilters)
{
    writeShop1();
    MigrationManager manager(model(QStringLiteral("Shop1")), model(QStringLiteral("Shop2")));
    Error error;
    ASSERT_TRUE(manager.migrateStore(m_source, *mapping(QStringLiteral("Shop1-Shop2.json")), m_destination, &error))
        << error.toString().toStdString();

    OpenStore migrated(m_destination, model(QStringLiteral("Shop2")));
    EXPECT_EQ(values(migrated.fetch(QStringLiteral("Customer")), QStringLiteral("fullName")),
              QStringList({ "Ada", "Bob" }));
    EXPECT_EQ(values(migrated.fetch(QStringLiteral("Customer")), QStringLiteral("city")),
              QStringList({ "Berlin", "Paris" }));
    // The filtered order is left out; the others keep their amounts (now "total") and customers.
    const QList<ManagedObject *> orders = migrated.fetch(QStringLiteral("Order"));
    EXPECT_EQ(values(orders, QStringLiteral("number")), QStringList({ "A1", "A2", "B1" }));
    for (ManagedObject *order : orders) {
        const QString number = order->valueForKey(QStringLiteral("number")).toString();
        // Orders numbered A… belong to Ada and the rest to Bob, read through the migrated customer
        // relationship.
        EXPECT_EQ(order->valueForKeyPath(QStringLiteral("customer.fullName")).toString(),
                  number.startsWith(QLatin1Char('A')) ? QStringLiteral("Ada") : QStringLiteral("Bob"));
    }
    // The amount, now total, keeps its value: only A1 had 10.50.
    EXPECT_EQ(values(migrated.fetch(QStringLiteral("Order"), QStringLiteral("total == 10.50")), QStringLiteral("number")),
              QStringList({ "A1" }));
    // Both sides of a many-to-many relationship.
    EXPECT_EQ(values(migrated.fetch(QStringLiteral("Order"), QStringLiteral("ANY tags.label == 'y'")),
                     QStringLiteral("number")),
              QStringList({ "A1", "A2" }));
    // Tag x was on A1 alone, so its orders side holds one order.
    EXPECT_EQ(migrated.fetch(QStringLiteral("Tag"), QStringLiteral("label == 'x'")).value(0)->relatedObjects(
                  QStringLiteral("orders")).size(),
              1);
    // An "add" mapping's begin hook sees the customers of the mappings before it.
    EXPECT_EQ(values(migrated.fetch(QStringLiteral("Audit")), QStringLiteral("text")), QStringList({ "2 customers" }));
    // Progress ends at exactly 1 once the migration has finished.
    EXPECT_FLOAT_EQ(manager.migrationProgress(), 1);
}

// What higher layers keep beside the objects (the changes not yet synced) goes along with them.
TEST_F(MigrationManagerTest, MetadataAndSaveRecords_AreCarriedIntoTheNewStore)
{
    writeShop1();
    {
        OpenStore source(m_source, model(QStringLiteral("Shop1")));
        // Two save records and a metadata entry are written into the source before it is migrated.
        ASSERT_TRUE(source.coordinator->updateSaveRecords(0, { { 0, "A", "first" }, { 0, "B", "second" } },
                                                          { { "Kept", "yes" } }));
    }
    MigrationManager manager(model(QStringLiteral("Shop1")), model(QStringLiteral("Shop2")));
    Error error;
    ASSERT_TRUE(manager.migrateStore(m_source, *mapping(QStringLiteral("Shop1-Shop2.json")), m_destination, &error))
        << error.toString().toStdString();
    OpenStore migrated(m_destination, model(QStringLiteral("Shop2")));
    std::vector<SaveRecord> records;
    ASSERT_TRUE(migrated.coordinator->saveRecords(&records));
    // Both records arrive in the order written, with owner and data intact, and the metadata entry
    // is kept.
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].owner, "A");
    EXPECT_EQ(records[0].data, "first");
    EXPECT_EQ(records[1].owner, "B");
    EXPECT_EQ(records[1].data, "second");
    EXPECT_EQ(migrated.coordinator->metadata().value("Kept"), "yes");
}

TEST_F(MigrationManagerTest, Stages_RunForEveryMappingBeforeTheNext)
{
    writeShop1();
    MigrationManager manager(model(QStringLiteral("Shop1")), model(QStringLiteral("Shop2")));
    ASSERT_TRUE(manager.migrateStore(m_source, *mapping(QStringLiteral("Shop1-Shop2.json")), m_destination));
    const QStringList &log = hookLog();
    // Entries are matched whole: a prefix matches the entries that start with it.
    auto first = [&](const QString &prefix) {
        // indexOf with a regular expression matches whole entries, so the appended ".*" turns the
        // escaped prefix into a prefix match.
        return log.indexOf(QRegularExpression(QRegularExpression::escape(prefix) + QStringLiteral(".*")));
    };
    auto last = [&](const QString &prefix) {
        return log.lastIndexOf(QRegularExpression(QRegularExpression::escape(prefix) + QStringLiteral(".*")));
    };
    // A mapping begins right before its own instances, after the instances of the mappings before it.
    EXPECT_LT(last(QStringLiteral("create:CustomerToCustomer")), first(QStringLiteral("begin:TagToTag")));
    EXPECT_LT(first(QStringLiteral("begin:TagToTag")), first(QStringLiteral("create:TagToTag")));
    EXPECT_LT(last(QStringLiteral("create:TagToTag")), first(QStringLiteral("begin:OrderToOrder")));
    // Relationships only once every instance exists; ends only once every relationship is set.
    EXPECT_LT(first(QStringLiteral("begin:Audit")), first(QStringLiteral("relationships:")));
    EXPECT_LT(last(QStringLiteral("relationships:")), first(QStringLiteral("end:")));
    EXPECT_EQ(log.filter(QStringLiteral("create:OrderToOrder")).size(), 3); // "void" is filtered out
    // Each of the three orders left after filtering gets one relationships call, and exactly three
    // end entries are expected.
    EXPECT_EQ(log.filter(QStringLiteral("relationships:OrderToOrder")).size(), 3);
    EXPECT_EQ(log.filter(QStringLiteral("end:")).size(), 3);
}

TEST_F(MigrationManagerTest, StoresLargerThanABatch_AreMigratedWholeWithTheirRelationships)
{
    // Five hundred more customers than one batch, each with its own order, so the migration must
    // cross at least one batch boundary.
    const int customers = MigrationManager::kBatchSize + 500;
    writeStore(m_source, model(QStringLiteral("Shop1")), [&](ManagedObjectContext &context) {
        for (int i = 0; i < customers; ++i) {
            ManagedObject *customer = context.insertNewObject(QStringLiteral("Customer"));
            customer->setValueForKey(QStringLiteral("c%1").arg(i), QStringLiteral("name"));
            ManagedObject *order = context.insertNewObject(QStringLiteral("Order"));
            order->setValueForKey(QStringLiteral("o%1").arg(i), QStringLiteral("number"));
            order->setValueForKey(customer->toVariant(), QStringLiteral("customer"));
        }
    });
    MigrationManager manager(model(QStringLiteral("Shop1")), model(QStringLiteral("Shop2")));
    QList<float> progress;
    manager.setProgressHandler([&](float value) { progress.append(value); });
    ASSERT_TRUE(manager.migrateStore(m_source, *mapping(QStringLiteral("Shop1-Shop2.json")), m_destination));
    // Progress reports must never decrease, must number more than two, and must end at 1.
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_GT(progress.size(), 2);
    EXPECT_FLOAT_EQ(progress.last(), 1);

    OpenStore migrated(m_destination, model(QStringLiteral("Shop2")));
    const QList<ManagedObject *> orders = migrated.fetch(QStringLiteral("Order"));
    ASSERT_EQ(orders.size(), customers);
    int matched = 0;
    for (ManagedObject *order : orders) {
        const QString number = order->valueForKey(QStringLiteral("number")).toString();
        // Order "o12" must belong to the customer whose fullName is "c12": the number's first
        // letter is swapped for 'c'.
        matched += order->valueForKeyPath(QStringLiteral("customer.fullName")).toString() == QLatin1Char('c') + number.mid(1);
    }
    EXPECT_EQ(matched, customers);
}

TEST_F(MigrationManagerTest, FailingHook_RemovesTheDestinationAndNamesTheMapping)
{
    writeShop1();
    const QString shop2 = m_dir.filePath(QStringLiteral("Shop2.db"));
    MigrationManager first(model(QStringLiteral("Shop1")), model(QStringLiteral("Shop2")));
    // The first migration produces a valid Shop2 store to migrate from next.
    ASSERT_TRUE(first.migrateStore(m_source, *mapping(QStringLiteral("Shop1-Shop2.json")), shop2));

    // Arming the failing policy makes a hook fail during the Shop2-to-Shop3 migration.
    TestFailingPolicy::armed() = true;
    const QString shop3 = m_dir.filePath(QStringLiteral("Shop3.db"));
    QFile leftOver(shop3); // a file from an earlier attempt is replaced, not mixed in
    ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    leftOver.write("half a store");
    leftOver.close();
    MigrationManager manager(model(QStringLiteral("Shop2")), model(QStringLiteral("Shop3")));
    Error error;
    EXPECT_FALSE(manager.migrateStore(shop2, *mapping(QStringLiteral("Shop2-Shop3.json")), shop3, &error));
    EXPECT_EQ(error.domain(), MigrationError::kDomain);
    EXPECT_EQ(error.code(), MigrationError::kCode);
    // The error must name the failing mapping and carry the hook's message.
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("OrderToOrder"))) << error.toString().toStdString();
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("The order cannot be related.")));
    // Neither the destination, including the file left from the earlier attempt, nor its journal
    // may remain after the failure.
    EXPECT_FALSE(QFile::exists(shop3));
    EXPECT_FALSE(QFile::exists(shop3 + QStringLiteral("-journal")));
}

TEST(MappingModel, BadDescriptions_AreRefusedWithTheReason)
{
    struct Case
    {
        const char *json;
        const char *reason;
    };
    // Each description must be refused, with an error whose text contains the given reason.
    const Case cases[] = {
        { "[]", "no JSON object" },
        { R"({"destination": "B", "entityMappings": []})", "no source or destination" },
        { R"({"source": "A", "destination": "B", "entityMappings": [{"source": "X"}]})", "has no name" },
        { R"({"source": "A", "destination": "B", "entityMappings": [{"name": "M", "type": "move"}]})", "unknown type" },
        { R"({"source": "A", "destination": "B", "entityMappings": [{"name": "M", "attributes": {"a": "$source."}}]})",
          "“a” of the entity mapping “M”" },
        { R"({"source": "A", "destination": "B", "entityMappings": [{"name": "M", "sourcePredicate": "a =="}]})",
          "source filter of “M”" },
        { R"({"source": "A", "destination": "B", "entityMappings": [{"name": "M"}, {"name": "M"}]})", "two entity" },
    };
    for (const Case &c : cases) {
        Error error;
        EXPECT_FALSE(MappingModel::fromJson(c.json, &error)) << c.json;
        EXPECT_TRUE(error.localizedDescription().contains(QString::fromUtf8(c.reason)))
            << c.json << ": " << error.localizedDescription().toStdString();
    }
}

TEST(MappingModel, MappingsThatDoNotFitTheModels_FailValidation)
{
    const ModelVersionManifestPtr shops = manifest();
    const ManagedObjectModelPtr shop1 = shops->model(QStringLiteral("Shop1"));
    const ManagedObjectModelPtr shop2 = shops->model(QStringLiteral("Shop2"));
    const char *const cases[] = {
        R"({"name": "M", "source": "Nobody", "destination": "Customer"})",
        R"({"name": "M", "source": "Customer", "destination": "Nobody"})",
        R"({"name": "M", "source": "Customer"})",
        R"({"name": "M", "source": "Customer", "destination": "Customer", "attributes": {"shoeSize": "1"}})",
        R"({"name": "M", "source": "Order", "destination": "Order", "relationships": {"buyer": "$source.customer"}})",
        R"({"name": "M", "source": "Order", "destination": "Order",
            "relationships": {"customer": {"value": "$source.customer", "mapping": "Nobody"}}})",
    };
    for (const char *entityMapping : cases) {
        // Each entity mapping is wrapped in a full Shop1-to-Shop2 description. It parses, but
        // validation against the two models must fail and name the mapping "M".
        const QByteArray json = QByteArray(R"({"source": "Shop1", "destination": "Shop2", "entityMappings": [)")
            + entityMapping + "]}";
        const MappingModelPtr loaded = MappingModel::fromJson(json);
        ASSERT_TRUE(loaded) << entityMapping;
        Error error;
        EXPECT_FALSE(loaded->validate(*shop1, *shop2, &error)) << entityMapping;
        EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("“M”"))) << entityMapping;
    }
}

} // namespace
