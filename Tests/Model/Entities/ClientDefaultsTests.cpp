// A client's default contact and address as its row stores them: kept at every save, stored once for an
// older file, and what lets the clients pane's orders run in SQL exactly as memory sorts.
#include "Model/ModelFixture.h"
#include "OutsideConnection.h"

#include "Model/Entities/ClientDefaults.h"
#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ObjectClassRegistry.h"
#include "Platform/ObjectStore/QueryDifferential.h"
#include "Platform/ObjectStore/QueryPlanner.h"
#include "Platform/Predicates/Predicate.h"

#include <algorithm>
#include <functional>
#include <utility>

namespace {

// The clients pane's sort keys.
const char *const kPaneSortKeys[] = { "defaultContact.firstName", "defaultContact.lastName", "company",
                                      "primaryName", "secondaryName", "nr", "defaultAddress.zip",
                                      "defaultAddress.city", "defaultAddress.country" };

// Stored clients whose default is missing or not one of their own (none once every default is stored).
const char kContactsAmiss[]
    = "SELECT count(*) FROM Client c WHERE EXISTS (SELECT 1 FROM ClientContact k WHERE k.client = c._pk)"
      " AND NOT EXISTS (SELECT 1 FROM ClientContact k WHERE k._pk = c.defaultContact AND k.client = c._pk)";
const char kAddressesAmiss[]
    = "SELECT count(*) FROM Client c WHERE EXISTS (SELECT 1 FROM Address a WHERE a.client = c._pk)"
      " AND NOT EXISTS (SELECT 1 FROM Address a WHERE a._pk = c.defaultAddress AND a.client = c._pk)";

class ClientDefaultsTest : public ModelTest
{
protected:
    using Person = std::pair<const char *, const char *>;

    // A client with these people (first and last names, nullptr for none) and, with a city, one address.
    MOClient *client(bool isCompany, const char *company, std::initializer_list<Person> people,
                     const char *city = nullptr)
    {
        auto *made = insert<MOClient>();
        made->setIsCompany(isCompany);
        if (company)
            made->setCompany(QString::fromUtf8(company));
        for (const auto &[first, last] : people) {
            MOClientContact *person = made->addNewClientContact();
            if (first)
                person->setFirstName(QString::fromUtf8(first));
            if (last)
                person->setLastName(QString::fromUtf8(last));
        }
        if (city) {
            MOAddress *address = made->addNewAddress();
            address->setCity(QString::fromUtf8(city));
            address->setZip(QString::number(10000 - m_made * 7));
        }
        made->setNr(QStringLiteral("K-%1").arg(++m_made));
        return made;
    }

    // Names that sort differently by case, by blank and by nil, companies and persons mixed.
    void populate()
    {
        client(true, "Acme", { { "Zoe", "Adams" }, { "Al", "Zorn" } }, "Berlin");
        client(true, "acme", { { nullptr, "Berg" } }, "aachen");
        client(true, nullptr, { { "Yann", nullptr } }, "Cologne");
        client(true, "Bolt", {}, "Bonn");
        client(false, "Diaz Ltd", { { "Carla", "Diaz" } }, "Dresden");
        client(false, nullptr, { { "carla", "diaz" } });
        client(false, "", { { nullptr, nullptr } }, "Essen");
        client(false, "Nobody Inc", {});
        save();
    }

    // A count of the store's rows, read by a connection of the test's own.
    qint64 storedCount(const char *sql)
    {
        sqlite3 *db = nullptr;
        EXPECT_EQ(openOutsideConnection(path(QStringLiteral("Ambrel.db")), &db), SQLITE_OK);
        sqlite3_stmt *statement = nullptr;
        qint64 count = -1;
        if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        EXPECT_GE(count, 0) << sqlite3_errmsg(db) << " in " << sql;
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return count;
    }

    // Runs SQL on the closed store, as an application that did not keep the defaults left it; reopens it.
    void changeStoreOutside(const char *sql)
    {
        context.reset();
        coordinator.reset();
        sqlite3 *db = nullptr;
        ASSERT_EQ(openOutsideConnection(path(QStringLiteral("Ambrel.db")), &db), SQLITE_OK);
        char *message = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &message), SQLITE_OK) << (message ? message : "");
        sqlite3_free(message);
        sqlite3_close(db);
        open();
    }

    // The client of the context with that company name.
    MOClient *named(const char *company)
    {
        for (ManagedObject *object : context->executeFetchRequest(FetchRequest(QStringLiteral("Client")))) {
            auto *found = dynamic_cast<MOClient *>(object);
            if (found && found->company() == QString::fromUtf8(company))
                return found;
        }
        ADD_FAILURE() << "no client " << company;
        return nullptr;
    }

    bool storeMissing(const ClientDefaults::Progress &progress = {})
    {
        ManagedObjectContext repair;
        repair.setUndoManager(nullptr);
        repair.setPersistentStoreCoordinator(coordinator);
        Error error;
        const bool stored = ClientDefaults::storeMissing(repair, &error, progress);
        EXPECT_TRUE(stored) << error.toString().toStdString();
        return stored;
    }

    bool markedAsStored() const
    {
        return coordinator->metadata().value(QString::fromLatin1(ClientDefaults::kStoredKey)).toBool();
    }

    // Every pane order, ascending and descending, whole and limited, with and without filters, in SQL
    // against memory.
    QStringList mismatches()
    {
        QStringList found;
        for (const char *format : { "", "isClient == YES", "primaryName BEGINSWITH[c] 'a'", "secondaryName == nil",
                                    "defaultContact.lastName == nil" }) {
            FetchRequest request(QStringLiteral("Client"), *format ? Predicate::parse(QString::fromLatin1(format)) : nullptr);
            for (const char *key : kPaneSortKeys) {
                for (const bool ascending : { true, false }) {
                    request.sortDescriptors = { SortDescriptor(QString::fromLatin1(key), ascending) };
                    for (const int limit : { 0, 3 }) {
                        request.fetchLimit = limit;
                        if (const QString difference = QueryDifferential::mismatch(*context, request);
                            !difference.isEmpty())
                            found << QString::fromLatin1(key) + QStringLiteral(": ") + difference;
                    }
                }
            }
        }
        return found;
    }

private:
    int m_made = 0;
};

} // namespace

// Nobody read the defaults before the save: the save still stores each client's own.
TEST_F(ClientDefaultsTest, Save_StoresTheRepairedDefaultsUnread)
{
    struct Case
    {
        const char *name;
        std::function<void()> change;
    };
    const auto zoe = [this] {
        for (MOClientContact *person : named("Acme")->contacts())
            if (person->firstName() == QLatin1String("Zoe"))
                return person;
        return static_cast<MOClientContact *>(nullptr);
    };
    const Case cases[] = {
        { "default contact deleted", [this, zoe] { context->deleteObject(zoe()); } },
        { "default contact moved to another client", [this, zoe] { zoe()->setClient(named("Diaz Ltd")); } },
        { "default address deleted, another added",
          [this] {
              MOClient *acme = named("Acme");
              context->deleteObject(acme->addresses().front());
              acme->addNewAddress()->setCity(QStringLiteral("Potsdam"));
          } },
        { "first contact and address of a client without any",
          [this] {
              MOClient *nobody = named("Nobody Inc");
              nobody->addNewClientContact()->setLastName(QStringLiteral("Newman"));
              nobody->addNewAddress()->setCity(QStringLiteral("Kiel"));
          } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        populate();
        open(); // nothing read: no default is repaired on reading here
        c.change();
        save();
        EXPECT_EQ(storedCount(kContactsAmiss), 0);
        EXPECT_EQ(storedCount(kAddressesAmiss), 0);
        const QStringList found = mismatches();
        EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();
        changeStoreOutside("DELETE FROM Client; DELETE FROM ClientContact; DELETE FROM Address;");
    }
}

// A file whose defaults are missing, or name another client's contact, has them stored once at open,
// after which the pane's orders in SQL are memory's.
TEST_F(ClientDefaultsTest, StoreMissing_StoresAnOlderFilesDefaultsOnce)
{
    populate();
    changeStoreOutside("UPDATE Client SET defaultContact = NULL, defaultAddress = NULL;"
                       "UPDATE Client SET defaultContact = (SELECT _pk FROM ClientContact WHERE firstName = 'Carla')"
                       " WHERE company = 'Acme';");
    ASSERT_EQ(storedCount(kContactsAmiss), 6);
    ASSERT_EQ(storedCount(kAddressesAmiss), 6);

    ASSERT_TRUE(storeMissing());

    EXPECT_EQ(storedCount(kContactsAmiss), 0);
    EXPECT_EQ(storedCount(kAddressesAmiss), 0);
    EXPECT_TRUE(markedAsStored());
    // The contact with the lowest unique id is the default, on every device alike.
    EXPECT_EQ(storedCount("SELECT count(*) FROM Client c JOIN ClientContact k ON k._pk = c.defaultContact"
                          " WHERE c.company = 'Acme'"
                          " AND k.uniqueID = (SELECT min(uniqueID) FROM ClientContact WHERE client = c._pk)"),
              1);
    open();
    const QStringList found = mismatches();
    EXPECT_TRUE(found.isEmpty()) << found.join(u'\n').toStdString();

    // Marked: not walked again.
    changeStoreOutside("UPDATE Client SET defaultAddress = NULL;");
    ASSERT_TRUE(storeMissing());
    EXPECT_EQ(storedCount(kAddressesAmiss), 6);
}

// The repair takes a while for many clients: it tells how far it got, page by page, up to the whole; a
// file already marked is not walked and tells nothing.
TEST_F(ClientDefaultsTest, StoreMissing_TellsHowFarItGot)
{
    for (int i = 0; i < 1200; ++i)
        insert<MOClient>()->setCompany(QStringLiteral("Client %1").arg(i));
    save();
    changeStoreOutside("UPDATE Client SET defaultContact = NULL, defaultAddress = NULL;");
    QList<double> told;
    ASSERT_TRUE(storeMissing([&told](double progress) { told.append(progress); }));
    ASSERT_GE(told.size(), 2) << "more than one page of clients";
    EXPECT_TRUE(std::is_sorted(told.begin(), told.end()));
    EXPECT_GT(told.first(), 0.0);
    EXPECT_LT(told.first(), 1.0);
    EXPECT_DOUBLE_EQ(told.last(), 1.0);

    told.clear();
    ASSERT_TRUE(storeMissing([&told](double progress) { told.append(progress); }));
    EXPECT_TRUE(told.isEmpty());
}

TEST_F(ClientDefaultsTest, StoreMissing_WithoutClients_LeavesTheStoreAsItWas)
{
    insert<MOClientContact>()->setFirstName(QStringLiteral("Loose"));
    save();
    ASSERT_TRUE(storeMissing());
    EXPECT_FALSE(markedAsStored());
}

// Saved or with unsaved changes of every kind that moves a default, SQL orders as memory does.
TEST_F(ClientDefaultsTest, PaneOrders_GiveWhatMemoryGives_SavedOrNot)
{
    const auto agree = [this](const char *when) {
        const QStringList found = mismatches();
        EXPECT_TRUE(found.isEmpty()) << when << ":\n" << found.join(u'\n').toStdString();
    };
    populate();
    agree("saved");

    MOClient *acme = named("Acme");
    MOClient *carla = named("Diaz Ltd");
    context->deleteObject(acme->defaultContact());
    carla->defaultContact()->setLastName(QStringLiteral("Able"));
    carla->setIsCompany(true);
    named("acme")->defaultContact()->setClient(named("Nobody Inc"));
    client(false, "Zeta", { { "Abe", "Zed" } }, "Ulm");
    context->processPendingChanges();
    agree("with unsaved changes");

    save();
    agree("the changes saved");
}

// Each of the pane's orders is SQL's, so that a list of every client never reads every client to sort it.
TEST_F(ClientDefaultsTest, PaneOrders_RunInSql)
{
    const EntityDescription *entity = model()->entity(QStringLiteral("Client"));
    ASSERT_TRUE(entity);
    QueryPlanner::Classes classes;
    classes.objectKey = [](const QVariant &) { return std::nullopt; };
    classes.readsStoredValue = [](const EntityDescription &concrete, const QString &key) {
        const ManagedObject *prototype = ObjectClassRegistry::prototypeForEntity(concrete);
        return !prototype || !prototype->answersStoredKeyItself(key);
    };
    classes.computedKeyText = [](const EntityDescription &concrete, const QString &key) {
        return ObjectClassRegistry::textEquivalentForEntity(concrete, key);
    };
    for (const char *key : kPaneSortKeys) {
        for (const bool ascending : { true, false }) {
            QueryPlanner planner(*entity, entity->concreteEntities(), classes);
            const QueryPlan plan = planner.plan(FetchRequest(QStringLiteral("Client"), nullptr,
                                                             { SortDescriptor(QString::fromLatin1(key), ascending) }));
            EXPECT_TRUE(plan.sortedInSql) << key;
            EXPECT_FALSE(plan.orderBy.isEmpty()) << key;
        }
    }
}
