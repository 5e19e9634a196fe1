/*
 * Checks that a smart collection keeps its filter as archived data, gets it back after a save and
 * reopen, and fetches the target entity's objects that match it. The fixture inserts clients by
 * company and supplier flag. companies() turns fetched objects into sorted names, so expectations
 * do not depend on fetch order. The tests cover the cases of no filter, a filter that cannot be
 * read, an unknown entity, a filter that cannot be archived, and the localized type name.
 */
#include "Model/ModelFixture.h"

#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOSmartCollection.h"
#include "Platform/Foundation/StringTables.h"

namespace {

class MOSmartCollectionTest : public ModelTest
{
protected:
    MOClient *client(const char *company, bool isSupplier)
    {
        auto *made = insert<MOClient>();
        made->setCompany(QString::fromLatin1(company));
        made->setIsSupplier(isSupplier);
        return made;
    }

    // Sorting makes the comparison independent of the order the fetch returns objects in.
    static QStringList companies(const QList<ManagedObject *> &objects)
    {
        QStringList names;
        for (const ManagedObject *object : objects)
            names.append(object->valueForKey(QStringLiteral("company")).toString());
        names.sort();
        return names;
    }
};

// Only Acme matches: Acorn begins with "ac" under the case-insensitive [c] match but is no
// supplier, and Bolt is a supplier whose name does not begin with "ac".
TEST_F(MOSmartCollectionTest, Predicate_IsKeptAsAnArchiveAcrossSaves)
{
    client("Acme", true);
    client("Acorn", false);
    client("Bolt", true);
    MOSmartCollection *collection
        = MOSmartCollection::insertNewCollectionWithTargetEntityName(QStringLiteral("Client"), *context);
    const PredicatePtr filter
        = Predicate::parse(QStringLiteral("company BEGINSWITH[c] %@ AND isSupplier == YES"), { QStringLiteral("ac") });
    ASSERT_TRUE(collection->setPredicate(filter));
    EXPECT_FALSE(collection->predicateData().isEmpty());
    // Saving and reopening reads the collection back from the store, so its predicate can only
    // come from the archived predicateData.
    save();
    open();

    auto *read = only<MOSmartCollection>();
    ASSERT_NE(read, nullptr);
    Error error;
    const PredicatePtr back = read->predicate(&error);
    ASSERT_TRUE(back);
    EXPECT_TRUE(error.isNull());
    // Both equality and the format string are compared, so any difference in structure or in how
    // the filter is written shows up.
    EXPECT_TRUE(isEqual(back, filter));
    EXPECT_EQ(back->predicateFormat(), filter->predicateFormat());
    EXPECT_EQ(companies(read->fetchEntities()), QStringList({ QStringLiteral("Acme") }));
}

// The count rises after each insert, so each fetchEntities call searches again rather than reusing
// an earlier result.
TEST_F(MOSmartCollectionTest, NoPredicate_ListsEveryObjectAndEveryFetchSearchesAgain)
{
    MOSmartCollection *collection
        = MOSmartCollection::insertNewCollectionWithTargetEntityName(QStringLiteral("Client"), *context);
    EXPECT_EQ(collection->predicate(), nullptr);
    client("Acme", true);
    EXPECT_EQ(collection->fetchEntities().size(), 1);
    client("Bolt", false);
    EXPECT_EQ(collection->fetchEntities().size(), 2);

    ASSERT_TRUE(collection->setPredicate(Predicate::parse(QStringLiteral("isSupplier == NO"))));
    EXPECT_EQ(companies(collection->fetchEntities()), QStringList({ QStringLiteral("Bolt") }));
    // Clearing the predicate empties the stored data, and the fetch goes back to listing every
    // client.
    ASSERT_TRUE(collection->setPredicate(nullptr));
    EXPECT_TRUE(collection->predicateData().isEmpty());
    EXPECT_EQ(collection->fetchEntities().size(), 2);
}

// A report whose filter was lost must not show everything it was meant to narrow.
TEST_F(MOSmartCollectionTest, UnreadableFilter_ListsNothingAndSaysSo)
{
    client("Acme", true);
    MOSmartCollection *collection
        = MOSmartCollection::insertNewCollectionWithTargetEntityName(QStringLiteral("Client"), *context);
    collection->setTitle(QStringLiteral("Suppliers"));
    // Two byte strings that do not decode to a predicate: plain text and a nine-byte buffer.
    for (const QByteArray &data : { QByteArray("not an archive"), QByteArray("bplist00\x08", 9) }) {
        collection->setPredicateData(data);
        Error error;
        EXPECT_EQ(collection->predicate(&error), nullptr);
        EXPECT_FALSE(error.isNull());
        Error fetchError;
        EXPECT_TRUE(collection->fetchEntities(&fetchError).isEmpty());
        // The fetch error names the collection by its title, so the user can tell which report
        // lost its filter.
        EXPECT_TRUE(fetchError.localizedDescription().contains(QStringLiteral("Suppliers")));
    }
}

// An entity name the model does not know gives an empty result together with an error, not a
// crash.
TEST_F(MOSmartCollectionTest, UnknownEntityOrUnarchivableFilter_IsAnError)
{
    MOSmartCollection *collection
        = MOSmartCollection::insertNewCollectionWithTargetEntityName(QStringLiteral("Nothing"), *context);
    Error error;
    EXPECT_TRUE(collection->fetchEntities(&error).isEmpty());
    EXPECT_FALSE(error.isNull());

    // An object constant has no archived form: the stored filter stays.
    auto *someone = client("Acme", true);
    ASSERT_TRUE(collection->setPredicate(Predicate::parse(QStringLiteral("isSupplier == YES"))));
    const QByteArray stored = collection->predicateData();
    Error archiveError;
    // A predicate holding an object as its constant cannot be archived, so setPredicate returns
    // false, fills the error and leaves the earlier data as it was.
    EXPECT_FALSE(collection->setPredicate(Predicate::parse(QStringLiteral("SELF == %@"), { someone->toVariant() }),
                                          &archiveError));
    EXPECT_FALSE(archiveError.isNull());
    EXPECT_EQ(collection->predicateData(), stored);
}

// The type name is the string-table entry "Report:" plus the entity name, looked up in the
// "Internal" table.
TEST_F(MOSmartCollectionTest, LocalizedTypeName_LooksUpTheReportKey)
{
    MOSmartCollection *collection
        = MOSmartCollection::insertNewCollectionWithTargetEntityName(QStringLiteral("Client"), *context);
    const QString name = collection->valueForKey(QStringLiteral("localizedTypeName")).toString();
    EXPECT_EQ(name,
              StringTables::shared().localizedString(QStringLiteral("Report:Client"), QStringLiteral("Internal")));
    EXPECT_FALSE(name.isEmpty());
}

} // namespace
