/*
 * Exercises ManagedObjectContext against the fixture's SQLite store. The areas covered are fetch
 * order and filtering over pending changes, inserting with initial values, pending sets and
 * changed or committed values, object IDs, refused saves, willSave and SaveWriteScope turns,
 * rollback, reset, refresh, faults, save metadata, attachments and the change counter. Tests drive
 * the main context through inserts and edits, then save. They check what the store holds by
 * calling open() for a fresh context, by fetching through a second context from newContext(), or
 * by querying the file with rowsOfFile. Table-driven tests give each case its own store file or
 * clear the books first, so one case's rows do not reach the next.
 */
#include "ObjectStoreFixture.h"
#include "OutsideConnection.h"

#include "Platform/Foundation/OffMainThread.h"
#include "Platform/ObjectStore/ObjectStoreError.h"
#include "Platform/ObjectStore/SaveWriteScope.h"

#include <QFile>

using ContextTest = ObjectStoreTest;

TEST_F(ContextTest, FetchWithoutSort_GivesStoredByKeyThenNewInInsertionOrder)
{
    insertBook(QStringLiteral("s1"));
    insertAuthor(QStringLiteral("a1"));
    insertBook(QStringLiteral("s2"));
    save();
    insertBook(QStringLiteral("n2"));
    insertBook(QStringLiteral("n1"));
    // Saved books come first in key order, then unsaved ones in the order they were inserted, not
    // by title: n2 before n1.
    EXPECT_EQ(titles(fetch(QStringLiteral("Book"))), QStringList({ "s1", "s2", "n2", "n1" }));
    // A parent entity reads all its concrete entities in one order of keys.
    QStringList owners;
    for (ManagedObject *owner : fetch(QStringLiteral("Owner")))
        owners << owner->entity().name();
    // The three stored rows come in one key order across entities, with the author between the two
    // stored books, followed by the three pending books.
    EXPECT_EQ(owners, QStringList({ "Book", "Author", "Book", "Book", "Book" }));

    // open() gives a fresh context, so the unsaved n2 and n1 are gone and only the stored order is
    // left.
    open(); // the order survives reopening
    EXPECT_EQ(titles(fetch(QStringLiteral("Book"))), QStringList({ "s1", "s2" }));
}

TEST_F(ContextTest, Fetch_UsesPendingValuesAndLeavesOutPendingDeletes)
{
    insertBook(QStringLiteral("alpha"))->setValueForKey(100, "pages");
    insertBook(QStringLiteral("beta"))->setValueForKey(300, "pages");
    TestBook *gamma = insertBook(QStringLiteral("gamma"));
    gamma->setValueForKey(500, "pages");
    save();
    auto books = fetch(QStringLiteral("Book"));
    // With no sort, books[0] is alpha, the first by key; its pending 900 passes the filter
    // although its stored 100 does not.
    books[0]->setValueForKey(900, "pages"); // alpha now matches
    context->deleteObject(gamma);
    insertBook(QStringLiteral("delta"))->setValueForKey(250, "pages");
    // beta passes on its stored 300 and delta on its pending 250; gamma is left out although its
    // stored 500 passes, because it is pending deletion.
    EXPECT_EQ(titles(fetch(QStringLiteral("Book"), QStringLiteral("pages > 200"))),
              QStringList({ "alpha", "beta", "delta" }));
    // The count follows the same rules: alpha, beta and delta, without the deleted gamma.
    EXPECT_EQ(context->countForFetchRequest(FetchRequest(QStringLiteral("Book"))), 3);
}

TEST_F(ContextTest, Fetch_SortsLimitsAndKeepsSubentitiesApartWhenAsked)
{
    for (const char *title : { "b", "c", "a", "d" })
        insertBook(QString::fromLatin1(title));
    insertAuthor(QStringLiteral("z"));
    save();
    FetchRequest request(QStringLiteral("Book"), {}, { SortDescriptor(QStringLiteral("title"), false) });
    request.fetchLimit = 3;
    // Descending by title over a, b, c and d with a limit of 3 gives d, c, b; the author z is not
    // a Book and never enters.
    EXPECT_EQ(titles(context->executeFetchRequest(request)), QStringList({ "d", "c", "b" }));

    FetchRequest ownersOnly(QStringLiteral("Owner"));
    ownersOnly.includesSubentities = false;
    EXPECT_TRUE(context->executeFetchRequest(ownersOnly).isEmpty()); // abstract: no objects of its own
    Error error;
    // An unknown entity name yields an empty list, and the error passed in gives the reason.
    EXPECT_TRUE(context->executeFetchRequest(FetchRequest(QStringLiteral("Nothing")), &error).isEmpty());
    EXPECT_EQ(error.code(), ObjectStoreError::UnknownEntity);
}

// Long lists of constants (a sync looking up thousands of ids at once) run as SQL can take them, or in
// memory beyond what a statement takes; either way the fetch answers.
TEST_F(ContextTest, FetchWithAnINOfThousandsOfConstants_Answers)
{
    insertBook(QStringLiteral("wanted 7"));
    insertBook(QStringLiteral("other"));
    insertBook(QStringLiteral("wanted 2999"));
    save();
    // Both sizes must find the same two books; "other" matches no constant.
    for (const int count : { 3000, 10001 }) {
        // This local list shadows the fixture's titles helper, hence this->titles further down.
        QStringList titles;
        for (int i = 0; i < count; ++i)
            titles << QStringLiteral("wanted %1").arg(i);
        Error error;
        const QList<ManagedObject *> found = context->executeFetchRequest(
            FetchRequest(QStringLiteral("Book"), Predicate::parse(QStringLiteral("title IN %@"), { titles }),
                         { SortDescriptor(QStringLiteral("title"), true) }),
            &error);
        EXPECT_TRUE(error.isNull()) << count << ": " << error.toString().toStdString();
        // Sorted ascending as strings, "wanted 2999" comes before "wanted 7" because '2' sorts
        // before '7'.
        EXPECT_EQ(this->titles(found), QStringList({ "wanted 2999", "wanted 7" })) << count;
    }
}

// Values given at insertion, by name or by slot, stand in place of the defaults (a cleared one clears),
// are coerced, and are stored like any other; what names no attribute (a relationship's slot too), or
// cannot be read as one, leaves the default.
TEST_F(ContextTest, InsertWithAttributeValues_TakesThemInPlaceOfTheDefaults)
{
    // pages is given as the string "12" and is coerced to 12. edition's "many" cannot be read as
    // that attribute, so its default 1 stays. inPrint is given an empty QVariant, which clears it.
    // "nothing" names no attribute and is dropped.
    const QVariantMap byName { { "title", "Given" }, { "pages", "12" }, { "edition", "many" },
                               { "inPrint", QVariant() }, { "nothing", 1 } };
    // The same values go in through both entry points, by name and by slot index; each pass
    // deletes its book and saves, so the next pass starts with no books.
    for (const bool bySlot : { false, true }) {
        ManagedObject *book = nullptr;
        if (bySlot) {
            const EntityDescription &entity = *coordinator->model().entity(QStringLiteral("Book"));
            std::vector<ManagedObjectContext::SlotValue> values;
            for (auto it = byName.cbegin(); it != byName.cend(); ++it)
                values.emplace_back(entity.propertyIndex(it.key()), it.value());
            // A slot of the author relationship is added too; the 7 given there must be ignored,
            // leaving author null.
            values.emplace_back(entity.propertyIndex(QStringLiteral("author")), 7);
            book = context->insertNewObject(entity, values);
        } else {
            book = context->insertNewObject(QStringLiteral("Book"), byName);
        }
        ASSERT_NE(book, nullptr) << bySlot;
        EXPECT_TRUE(book->isInserted());
        // awakeFromInsert runs once whether or not values were given, and nothing else is called
        // before the save.
        EXPECT_EQ(static_cast<TestBook *>(book)->calls, QStringList { "awakeFromInsert" });
        save();
        // Reopening makes the checks below read the values back from the store, not from memory.
        open();
        const QList<ManagedObject *> books = fetch(QStringLiteral("Book"));
        ASSERT_EQ(books.size(), 1) << bySlot;
        ManagedObject *stored = books.first();
        EXPECT_EQ(stored->valueForKey("title").toString(), "Given") << bySlot;
        EXPECT_EQ(stored->valueForKey("pages").toInt(), 12) << bySlot;
        EXPECT_EQ(stored->valueForKey("edition").toInt(), 1) << bySlot;
        EXPECT_FALSE(stored->valueForKey("inPrint").isValid()) << bySlot;
        EXPECT_EQ(stored->valueForKey("author").value<ManagedObject *>(), nullptr) << bySlot;
        context->deleteObject(stored);
        save();
    }
}

TEST_F(ContextTest, FetchTwice_GivesTheSameObjects)
{
    insertBook(QStringLiteral("x"));
    save();
    open();
    const auto first = fetch(QStringLiteral("Book"));
    const auto second = fetch(QStringLiteral("Book"));
    ASSERT_EQ(first.size(), 1);
    EXPECT_EQ(first[0], second[0]);
    // After reopening, the object was read from the store once: awakeFromFetch ran a single time
    // although the fetch ran twice.
    EXPECT_EQ(static_cast<TestBook *>(first[0])->calls, QStringList { "awakeFromFetch" });
}

TEST_F(ContextTest, PendingSets_FollowInsertChangeAndDelete)
{
    TestBook *kept = insertBook(QStringLiteral("kept"));
    TestBook *gone = insertBook(QStringLiteral("gone"));
    EXPECT_TRUE(context->hasChanges());
    // Both new books count as inserted until the save; after it, kept is no longer inserted.
    EXPECT_EQ(context->insertedObjects().size(), 2);
    EXPECT_TRUE(kept->isInserted());
    save();
    EXPECT_FALSE(context->hasChanges());
    EXPECT_FALSE(kept->isInserted());

    kept->setTitle(QStringLiteral("changed"));
    context->deleteObject(gone);
    // Each pending set holds only its own kind: the edited book is updated, and the deleted one is
    // only deleted.
    EXPECT_EQ(context->updatedObjects(), QList<ManagedObject *> { kept });
    EXPECT_EQ(context->deletedObjects(), QList<ManagedObject *> { gone });
    EXPECT_TRUE(gone->isDeleted());

    kept->setTitle(QStringLiteral("kept")); // back to the saved value: no longer a change
    EXPECT_TRUE(context->updatedObjects().isEmpty());
    kept->setValueForKey(QStringLiteral("memory only"), QStringLiteral("scratch"));
    EXPECT_TRUE(context->updatedObjects().isEmpty()); // transient values are not changes
}

// A save compares only the values something set apart from the saved ones since they were taken aside;
// whatever moves a value (a set, an edge another object made, a to-many read with unsaved edges, a merge)
// must say so. Each case starts from the same saved store, read anew: the updated objects with their
// changed keys, then what the save wrote.
TEST_F(ContextTest, UpdatedObjects_AreThoseWhoseValuesDifferFromTheSaved)
{
    // A case is a label for failures, the change to make (which may also save through `other`),
    // the expected sorted "name:keys" list of updated objects, and the expected sorted rows the
    // save leaves.
    struct Case
    {
        const char *name;
        std::function<void(ManagedObjectContext &other)> change; // `other` saves into this context's store
        QStringList updated; // "name:changed keys"
        QStringList stored; // each book: "title pages author shelves"
    };
    // Finds the one object of an entity whose key equals a value in the main context. On a miss
    // the expectation fails and null is returned, since value(0) of an empty list gives a null
    // pointer.
    const auto object = [this](const char *entity, const char *key, const char *value) {
        const QList<ManagedObject *> found
            = fetch(QString::fromLatin1(entity), QStringLiteral("%1 == '%2'").arg(QLatin1String(key), QLatin1String(value)));
        EXPECT_EQ(found.size(), 1) << entity << " " << value;
        return found.value(0);
    };
    const auto book = [&](const char *title) { return object("Book", "title", title); };
    const auto ann = [&] { return object("Author", "name", "Ann"); };
    // Maps an object of the main context to the same row in the other context through its ID.
    const auto in = [](ManagedObjectContext &other, ManagedObject *mine) {
        return other.existingObjectWithID(mine->objectID());
    };
    // The baseline every case starts from: book one with 10 pages, author Ann and shelf S; book
    // two with 20 pages and neither.
    const QStringList unchanged { "one 10 Ann S", "two 20 - -" };
    const std::vector<Case> cases {
        { "set back to the saved value",
          [&](ManagedObjectContext &) {
              // Set and then set back, the object equals its saved values again, so nothing is
              // updated and the store stays as it was.
              book("one")->setValueForKey(11, "pages");
              book("one")->setValueForKey(10, "pages");
          },
          {},
          unchanged },
        { "an attribute", [&](ManagedObjectContext &) { book("two")->setValueForKey(21, "pages"); }, { "two:pages" },
          { "one 10 Ann S", "two 21 - -" } },
        { "a to-one, with the to-many side loaded",
          [&](ManagedObjectContext &) {
              // Reading Ann's books first makes her to-many loaded, so joining book two changes it
              // and Ann counts as updated under books.
              ann()->relatedObjects("books");
              book("two")->setValueForKey(ann()->toVariant(), "author");
          },
          { "Ann:books", "two:author" },
          { "one 10 Ann S", "two 20 Ann -" } },
        { "a to-one, the to-many side read after its object changed and changed back",
          [&](ManagedObjectContext &) {
              // Ann's books are read only after her name went to Anne and back. The read must
              // still hold the unsaved join and mark books changed, while name no longer counts.
              ManagedObject *author = ann();
              book("two")->setValueForKey(author->toVariant(), "author");
              author->setValueForKey("Anne", "name");
              author->setValueForKey("Ann", "name");
              EXPECT_EQ(author->relatedObjects("books").size(), 2);
          },
          { "Ann:books", "two:author" },
          { "one 10 Ann S", "two 20 Ann -" } },
        { "a many-to-many",
          [&](ManagedObjectContext &) {
              ManagedObject *shelf = object("Shelf", "label", "S");
              shelf->removeObject("books", book("one"));
              shelf->addObject("books", book("two"));
          },
          { "S:books", "one:shelves", "two:shelves" },
          { "one 10 Ann -", "two 20 - S" } },
        { "changed, then deleted",
          [&](ManagedObjectContext &) {
              ManagedObject *one = book("one");
              one->setValueForKey(12, "pages");
              context->deleteObject(one);
              // The deletion is processed so the inverse sides react now: shelf S loses book one,
              // while Ann, never read, is neither touched nor listed.
              context->processPendingChanges();
          },
          { "S:books" }, // the author, unread, has its to-many side left alone
          { "two 20 - -" } },
        { "a change merged from another context, beside a local one",
          [&](ManagedObjectContext &other) {
              // One key is changed here and both in the other context. After the merge the title
              // is the merged "one b" and counts as saved, while pages keeps the local 11 and is
              // the only change.
              ManagedObject *one = book("one");
              one->setValueForKey(11, "pages");
              in(other, one)->setValueForKey("one b", "title");
              in(other, one)->setValueForKey(99, "pages");
              save(&other);
          },
          { "one b:pages" },
          { "one b 11 Ann S", "two 20 - -" } },
        { "a local change that another context saved too",
          [&](ManagedObjectContext &other) {
              ManagedObject *two = book("two");
              two->setValueForKey(22, "pages");
              // The other context saves the same 22 that is pending here, so after the merge the
              // value equals the saved one and book two is no longer updated.
              in(other, two)->setValueForKey(22, "pages");
              save(&other);
          },
          {},
          { "one 10 Ann S", "two 22 - -" } },
        { "a to-many merged into an object changed here",
          [&](ManagedObjectContext &other) {
              ManagedObject *author = ann();
              // Ann's books are loaded with one book before the merge; the merged book three joins
              // them without marking books changed, so only the local name change counts.
              EXPECT_EQ(author->relatedObjects("books").size(), 1);
              author->setValueForKey("Anne", "name");
              ManagedObject *three = insertBook(QStringLiteral("three"), &other);
              three->setValueForKey(in(other, author)->toVariant(), "author");
              save(&other);
              EXPECT_EQ(author->relatedObjects("books").size(), 2);
          },
          { "Anne:name" },
          { "one 10 Anne S", "three 0 Anne -", "two 20 - -" } },
    };
    for (std::size_t at = 0; at < cases.size(); ++at) {
        const Case &test = cases[at];
        // Each case uses its own store file, so no case sees another's rows.
        m_path = m_dir.filePath(QStringLiteral("Cases%1.db").arg(at));
        // The first open creates the baseline; the second, after its save, makes the case start
        // from objects read fresh from the store.
        open();
        TestAuthor *author = insertAuthor(QStringLiteral("Ann"));
        TestBook *one = insertBook(QStringLiteral("one"));
        one->setValueForKey(10, "pages");
        one->setValueForKey(author->toVariant(), "author");
        insertBook(QStringLiteral("two"))->setValueForKey(20, "pages");
        ManagedObject *shelf = context->insertNewObject(QStringLiteral("Shelf"));
        shelf->setValueForKey("S", "label");
        shelf->addObject("books", one);
        save();
        open();
        std::unique_ptr<ManagedObjectContext> other = newContext();
        // Each save of `other` is merged into the main context, and the cases that save there rely
        // on that.
        QObject::connect(other.get(), &ManagedObjectContext::didSave, context.get(),
                         [this](const ContextSaveInfo &info) { context->mergeChangesFromContextDidSave(info); });

        test.change(*other);
        QStringList updated;
        for (const ManagedObject *changed : context->updatedObjects()) {
            // Objects are named by title, name or label depending on the entity, matching the
            // names used in the expected lists.
            const QString name = changed->entity().name() == QLatin1String("Book")   ? changed->valueForKey("title").toString()
                : changed->entity().name() == QLatin1String("Author")               ? changed->valueForKey("name").toString()
                                                                                      : changed->valueForKey("label").toString();
            updated << name + QLatin1Char(':') + QStringList(changed->changedValues().keys()).join(QLatin1Char(','));
        }
        // Sorting makes the result independent of the order in which updatedObjects lists the
        // objects.
        updated.sort();
        EXPECT_EQ(updated, test.updated) << test.name << ": " << updated.join(QLatin1Char(' ')).toStdString();
        // The save must leave nothing pending; reopening then reads what it stored.
        save();
        EXPECT_FALSE(context->hasChanges()) << test.name;
        open();
        QStringList stored;
        for (const ManagedObject *saved : fetch(QStringLiteral("Book"))) {
            const ManagedObject *owner = saved->relatedObject("author");
            QStringList shelves;
            for (const ManagedObject *onShelf : saved->relatedObjects("shelves"))
                shelves << onShelf->valueForKey("label").toString();
            // Each row holds the title, the pages, the author's name or "-", and the shelf labels
            // joined by commas or "-".
            stored << QStringList { saved->valueForKey("title").toString(), saved->valueForKey("pages").toString(),
                                    owner ? owner->valueForKey("name").toString() : QStringLiteral("-"),
                                    shelves.isEmpty() ? QStringLiteral("-") : shelves.join(QLatin1Char(',')) }
                          .join(QLatin1Char(' '));
        }
        stored.sort();
        EXPECT_EQ(stored, test.stored) << test.name;
    }
}

TEST_F(ContextTest, ChangedAndCommittedValues_DescribeTheDifference)
{
    TestAuthor *author = insertAuthor(QStringLiteral("Ann"));
    TestBook *book = insertBook(QStringLiteral("first"));
    book->setValueForKey(author->toVariant(), QStringLiteral("author"));
    // An inserted object's changed values hold every value that was set.
    const QVariantMap inserted = book->changedValues();
    EXPECT_EQ(inserted.value("title").toString(), "first");
    EXPECT_EQ(inserted.value("edition").toLongLong(), 1); // defaults are values that are set
    EXPECT_EQ(ManagedObject::fromVariant(inserted.value("author")), author);
    EXPECT_FALSE(inserted.contains("chapters")); // empty to-many
    EXPECT_FALSE(inserted.contains("copies")); // never set
    // Nothing has been committed before the first save, so the committed values are empty.
    EXPECT_TRUE(book->committedValuesForKeys().isEmpty());
    save();

    EXPECT_TRUE(book->changedValues().isEmpty());
    book->setTitle(QStringLiteral("second"));
    // Clearing the author is a change too; it shows as an invalid QVariant under author.
    book->setValueForKey(QVariant(), QStringLiteral("author"));
    const QVariantMap updated = book->changedValues();
    // Keys come sorted, as QVariantMap orders its keys.
    EXPECT_EQ(updated.keys(), QStringList({ "author", "title" }));
    EXPECT_FALSE(updated.value("author").isValid());
    // Committed values are the saved ones: the stored title and author, not the pending ones.
    EXPECT_EQ(book->committedValuesForKeys({ "title" }), QVariantMap({ { "title", "first" } }));
    EXPECT_EQ(ManagedObject::fromVariant(book->committedValuesForKeys({ "author" }).value("author")), author);
    // The inverse side changed too: the author's books lost the book, so books is its changed key.
    EXPECT_EQ(author->changedValues().keys(), QStringList { "books" });
}

TEST_F(ContextTest, ObjectIDs_AreTemporaryUntilSavedAndFindTheirObjects)
{
    TestBook *book = insertBook(QStringLiteral("x"));
    const ManagedObjectID temporary = book->objectID();
    // A new object's ID is temporary, yet a lookup with it finds the object before any save.
    EXPECT_TRUE(temporary.isTemporaryID());
    EXPECT_EQ(context->existingObjectWithID(temporary), book);
    save();
    const ManagedObjectID permanent = book->objectID();
    EXPECT_FALSE(permanent.isTemporaryID());
    // The save gives the same object a permanent ID that differs from the temporary one.
    EXPECT_NE(permanent, temporary);
    EXPECT_EQ(context->existingObjectWithID(permanent), book);
    EXPECT_EQ(context->objectForURIRepresentation(permanent.uriRepresentation()), book);

    // After reopening, the permanent URI finds the stored row in a fresh context.
    open();
    ManagedObject *again = context->objectForURIRepresentation(permanent.uriRepresentation());
    ASSERT_TRUE(again);
    EXPECT_EQ(again->valueForKey("title").toString(), "x");
    context->deleteObject(again);
    // A pending deletion already hides the object from lookup by URI; after the save, and after
    // reopening, the row is gone too.
    EXPECT_EQ(context->objectForURIRepresentation(permanent.uriRepresentation()), nullptr);
    save();
    EXPECT_EQ(context->objectForURIRepresentation(permanent.uriRepresentation()), nullptr);
    open();
    EXPECT_EQ(context->objectForURIRepresentation(permanent.uriRepresentation()), nullptr);
}

TEST_F(ContextTest, FailedSave_LeavesStoreAndPendingChangesAsTheyWere)
{
    TestBook *saved = insertBook(QStringLiteral("saved"));
    save();
    saved->setTitle(QStringLiteral("edited"));
    insertBook(QStringLiteral("new"));
    TestAuthor *nameless = context->insertNewObject<TestAuthor>(QStringLiteral("Author")); // name is mandatory
    Error error;
    // The save is refused as a whole: the edited title and the new book are not written either.
    EXPECT_FALSE(context->save(&error));
    EXPECT_EQ(error.code(), ObjectStoreError::MissingMandatoryValue);
    // userInfo names the key that was missing.
    EXPECT_EQ(error.userInfo().value("key").toString(), "name");
    EXPECT_TRUE(context->hasChanges());
    // Nothing pending was dropped: the new book and the nameless author are still inserted, and
    // their IDs stay temporary.
    EXPECT_EQ(context->insertedObjects().size(), 2);
    EXPECT_TRUE(nameless->objectID().isTemporaryID());

    auto other = newContext();
    // A second context reads the store and finds only the first save's book and no author.
    EXPECT_EQ(titles(fetch(QStringLiteral("Book"), {}, other.get())), QStringList { "saved" });
    EXPECT_TRUE(fetch(QStringLiteral("Author"), {}, other.get()).isEmpty());

    nameless->setName(QStringLiteral("Now named"));
    // Once the author has a name, the same pending changes save in full.
    save();
    EXPECT_EQ(titles(fetch(QStringLiteral("Book"), {}, newContext().get())), QStringList({ "edited", "new" }));
}

// Every kind of mandatory value is checked in every object a save writes, of each entity, and nothing else
// is: a transient value is never stored, so it may stay empty; an optional one too.
TEST_F(ContextTest, MandatoryValues_OfEachKindRefuseASaveWithoutThem)
{
    Error error;
    // Job has a mandatory code, an optional note, a mandatory but transient draft, a mandatory
    // to-one crew and a mandatory to-many tasks; each Task needs a title.
    const ManagedObjectModelPtr model = ManagedObjectModel::fromJson(
        R"({"version":"Mandatory1","entities":[
            {"name":"Job","attributes":[{"name":"code","type":"string","optional":false},{"name":"note","type":"string"},
                {"name":"draft","type":"string","optional":false,"transient":true}],
             "relationships":[{"name":"crew","destination":"Crew","optional":false,"inverse":"jobs"},
                {"name":"tasks","destination":"Task","toMany":true,"optional":false,"inverse":"job"}]},
            {"name":"Crew","attributes":[{"name":"name","type":"string"}],
             "relationships":[{"name":"jobs","destination":"Job","toMany":true,"inverse":"crew"}]},
            {"name":"Task","attributes":[{"name":"title","type":"string","optional":false}],
             "relationships":[{"name":"job","destination":"Job","inverse":"tasks"}]}]})",
        QString(), &error);
    ASSERT_TRUE(model) << error.toString().toStdString();
    // The first case leaves nothing out; leaving out note (optional) or draft (transient) still
    // saves; the rest must be refused. "taskTitle" leaves the title out of the job's task, so the
    // refusal names title.
    const struct
    {
        const char *left; // what the second job goes without
        const char *missing; // the key the refusal names; none: saved
    } cases[] = {
        { "", nullptr }, { "code", "code" }, { "crew", "crew" }, { "tasks", "tasks" },
        { "note", nullptr }, { "draft", nullptr }, { "taskTitle", "title" },
    };
    int run = 0;
    for (const auto &c : cases) {
        // Each case gets a fresh coordinator on its own file, Jobs1.db onward, so nothing of an
        // earlier case is stored there.
        auto jobs = std::make_shared<PersistentStoreCoordinator>(model);
        ASSERT_TRUE(jobs->addPersistentStore(m_dir.filePath(QStringLiteral("Jobs%1.db").arg(++run)), &error));
        ManagedObjectContext jobContext;
        jobContext.setPersistentStoreCoordinator(jobs);
        // A complete job first: the entity's checks hold for every object, not only the first.
        ManagedObject *crew = jobContext.insertNewObject(QStringLiteral("Crew"));
        // Job 0 always gets every value; only job 1 leaves out what the case names.
        for (int job = 0; job < 2; ++job) {
            const bool checked = job == 1;
            const QLatin1String left(checked ? c.left : "");
            ManagedObject *made = jobContext.insertNewObject(QStringLiteral("Job"));
            if (left != QLatin1String("code"))
                made->setValueForKey(QStringLiteral("J%1").arg(job), QStringLiteral("code"));
            if (left != QLatin1String("note"))
                made->setValueForKey(QStringLiteral("n"), QStringLiteral("note"));
            if (left != QLatin1String("draft"))
                made->setValueForKey(QStringLiteral("d"), QStringLiteral("draft"));
            if (left != QLatin1String("crew"))
                made->setValueForKey(crew->toVariant(), QStringLiteral("crew"));
            if (left != QLatin1String("tasks")) {
                ManagedObject *task = jobContext.insertNewObject(QStringLiteral("Task"));
                if (left != QLatin1String("taskTitle"))
                    task->setValueForKey(QStringLiteral("t"), QStringLiteral("title"));
                // The task joins the job through its to-one; the inverse fills the job's mandatory
                // tasks.
                task->setValueForKey(made->toVariant(), QStringLiteral("job"));
            }
        }
        Error refusal;
        const bool saved = jobContext.save(&refusal);
        // The save must succeed exactly when the case expects no missing key.
        EXPECT_EQ(saved, c.missing == nullptr) << c.left;
        if (c.missing) {
            EXPECT_EQ(refusal.code(), ObjectStoreError::MissingMandatoryValue) << c.left;
            EXPECT_EQ(refusal.userInfo().value("key").toString(), QString::fromLatin1(c.missing)) << c.left;
        }
    }
}

TEST_F(ContextTest, SaveRefusedByTheStore_RestoresTemporaryIDs)
{
    TestBook *book = insertBook(QStringLiteral("x"));
    // A map holding a raw pointer makes the store's write fail with IO.
    book->setValueForKey(QVariantMap { { "bad", QVariant::fromValue(static_cast<void *>(nullptr)) } }, "extra");
    const ManagedObjectID temporary = book->objectID();
    Error error;
    EXPECT_FALSE(context->save(&error));
    EXPECT_EQ(error.code(), ObjectStoreError::IO);
    // The failed write gives the temporary ID back and keeps the book inserted.
    EXPECT_EQ(book->objectID(), temporary);
    EXPECT_TRUE(book->isInserted());
    EXPECT_TRUE(fetch(QStringLiteral("Book"), {}, newContext().get()).isEmpty());
    // With a value the store can write, the same pending insert saves.
    book->setValueForKey(QVariantMap { { "good", 1 } }, "extra");
    save();
    EXPECT_EQ(fetch(QStringLiteral("Book"), {}, newContext().get()).size(), 1);
}

TEST_F(ContextTest, WillSave_SeesEachObjectsStateAndChanges)
{
    TestBook *updated = insertBook(QStringLiteral("u"));
    TestBook *deleted = insertBook(QStringLiteral("d"));
    save();
    // Cleared so that calls shows only what the next save does.
    updated->calls.clear();
    TestBook *inserted = insertBook(QStringLiteral("i"));
    updated->setValueForKey(7, "pages");
    context->deleteObject(deleted);
    ContextRecorder recorder(context.get());
    save();
    // Each willSaveStates entry reads "state:changed keys"; the inserted book sees every attribute
    // with a value, defaults included, in key order.
    EXPECT_EQ(inserted->willSaveStates.last(), "inserted:edition,inPrint,pages,price,title");
    EXPECT_EQ(updated->willSaveStates.last(), "updated:pages");
    // A deleted object is seen as deleted with no changed keys.
    EXPECT_EQ(deleted->willSaveStates.last(), "deleted:");
    EXPECT_EQ(updated->calls, QStringList({ "willSave", "didSave" }));
    // The context posts one willSave notification per save, however many objects it writes.
    EXPECT_EQ(recorder.willSaves, 1);
    ASSERT_EQ(recorder.saves.size(), 1);
    const ContextSaveInfo &info = recorder.saves[0];
    ASSERT_EQ(info.inserted.size(), 1u);
    // The save info pairs each object with its ID; the inserted one carries the permanent ID it
    // has after the save.
    EXPECT_EQ(info.inserted[0].object, inserted);
    EXPECT_EQ(info.inserted[0].objectID, inserted->objectID());
    ASSERT_EQ(info.updated.size(), 1u);
    EXPECT_EQ(info.updated[0].object, updated);
    EXPECT_EQ(info.updated[0].objectID, updated->objectID());
    ASSERT_EQ(info.deleted.size(), 1u);
    // Once the deletion is saved, the object is no longer valid.
    EXPECT_FALSE(deleted->isValid());
}

// Long work saving a large page (an import) gives the save a turn: it is called once the objects are
// listed, after each object's willSave and once they are all done, before the write; and, once the write
// is done, between the steps that read the saved objects and after each didSave, so that the event loop
// can turn there; a save outside the scope calls nothing.
TEST_F(ContextTest, SaveWriteScopeTurn_IsCalledBetweenTheObjectsOnEitherSideOfTheWrite)
{
    for (const char *title : { "a", "b", "c" })
        insertBook(QString::fromLatin1(title));
    QStringList turns;
    bool written = false;
    {
        // The scope installs two hooks on the context for its lifetime: a wrapper that must call
        // write, and a turn called at the points the comment above names.
        const SaveWriteScope scope(
            *context,
            [&](const std::function<void()> &write) {
                write();
                // Set after write returns, so each turn can tell whether it came before or after
                // the write.
                written = true;
            },
            [&] { turns.append(QString::fromLatin1(written ? "after" : "before")); });
        save();
    }
    // Three books give 5 turns before the write (one once they are listed, one after each
    // willSave, one when all are done) and 6 after it, three of them after the didSaves.
    EXPECT_EQ(turns,
              QStringList({ "before", "before", "before", "before", "before", "after", "after", "after", "after",
                            "after", "after" }));
    // The scope has ended, so this save calls no turn and the count stays at 11.
    insertBook(QStringLiteral("d"));
    save();
    EXPECT_EQ(turns.size(), 11);
}

// A change queued into the turns a save gives the event loop (SaveWriteScope, as a sync's or an import's
// save runs) is never lost nor counted as saved unwritten: made before the write, the object's willSave
// runs again and the save writes it; made while the write runs on its thread (it waits for the write) or
// after it, the save marks saved only what it wrote, and the change stays for the next save. The store as
// a crash right after the save leaves it holds exactly what the save wrote.
TEST_F(ContextTest, AChangeQueuedIntoASavesTurns_IsWrittenOrLeftForTheNextSave)
{
    enum class When { BeforeTheWrite, DuringTheWrite, AfterTheWrite };
    // Each pass makes the same change at a different point of one save.
    for (const When when : { When::BeforeTheWrite, When::DuringTheWrite, When::AfterTheWrite }) {
        const int at = int(when);
        open();
        // Clears what an earlier pass stored; the deletions are saved together with the new rows
        // below.
        for (ManagedObject *book : fetch(QStringLiteral("Book")))
            context->deleteObject(book);
        TestBook *edited = insertBook(QStringLiteral("stored"));
        TestBook *gone = insertBook(QStringLiteral("gone"));
        save();
        // Cleared so that the willSave check in the turn sees only the next save's call.
        edited->calls.clear();
        edited->setTitle(QStringLiteral("saved"));
        TestBook *added = insertBook(QStringLiteral("added"));
        TestBook *madeInTurn = nullptr;
        // The change touches each kind: the title of an updated book, a value of a book the save
        // is inserting, a new insertion, and a deletion.
        const auto change = [&] {
            edited->setTitle(QStringLiteral("changed in a turn"));
            added->setValueForKey(7, "pages");
            madeInTurn = insertBook(QStringLiteral("made in a turn"));
            context->deleteObject(gone);
        };
        // Queued into the event loop the turn (or the write's wait) runs.
        const auto queueChange = [&] { QMetaObject::invokeMethod(context.get(), change, Qt::QueuedConnection); };
        bool written = false;
        bool queued = false;
        {
            const SaveWriteScope scope(
                *context,
                [&](const std::function<void()> &write) {
                    // Queued just before the write starts, so it runs while the save waits for the
                    // write, not before it.
                    if (when == When::DuringTheWrite && !queued) {
                        queueChange();
                        queued = true;
                    }
                    // The write runs off the main thread, and the queued change is delivered while
                    // the save waits for it.
                    OffMainThread::run(write);
                    written = true;
                },
                [&] {
                    // Before the write: once the edited book's willSave ran.
                    const bool due = when == When::BeforeTheWrite ? edited->calls.contains(QStringLiteral("willSave"))
                                                                  : when == When::AfterTheWrite && written;
                    // Queued once only; the turn then processes events, so the change runs inside
                    // that turn.
                    if (due && !queued) {
                        queueChange();
                        queued = true;
                    }
                    QCoreApplication::processEvents();
                });
            save();
        }
        ASSERT_NE(madeInTurn, nullptr) << at;
        // Read straight from the file, this is what a crash right after the save would leave.
        const QStringList afterTheSave = rowsOfFile(m_path, "SELECT title || ' ' || pages FROM Book ORDER BY title");
        if (when == When::BeforeTheWrite) {
            // Its willSave ran again, after the change.
            EXPECT_EQ(edited->changedInWillSave.value("title"), "changed in a turn") << at;
            // Changed before the write, everything is written: added with 7 pages, the turn's
            // title and the new book, with gone removed.
            EXPECT_EQ(afterTheSave, QStringList({ "added 7", "changed in a turn 0", "made in a turn 0" })) << at;
            EXPECT_FALSE(context->hasChanges()) << at;
            continue;
        }
        // Changed during or after the write, the store holds only what the save had: the title
        // before the turn, gone still present, and added with 0 pages.
        EXPECT_EQ(afterTheSave, QStringList({ "added 0", "gone 0", "saved 0" })) << at;
        // The turn's changes stay pending: the new title, added's pages (added itself now saved),
        // madeInTurn still inserted and gone still pending deletion.
        EXPECT_EQ(edited->changedValues(), QVariantMap({ { "title", "changed in a turn" } })) << at;
        EXPECT_EQ(added->changedValues(), QVariantMap({ { "pages", 7 } })) << at;
        EXPECT_FALSE(added->isInserted()) << at;
        EXPECT_TRUE(madeInTurn->isInserted()) << at;
        EXPECT_TRUE(gone->isDeleted()) << at;
        // The next save writes what the turn changed and leaves nothing pending.
        save();
        EXPECT_EQ(rowsOfFile(m_path, "SELECT title || ' ' || pages FROM Book ORDER BY title"),
                  QStringList({ "added 7", "changed in a turn 0", "made in a turn 0" }))
            << at;
        EXPECT_FALSE(context->hasChanges()) << at;
    }
}

// Work that let the event loop turn and failed (a sync's apply) is taken back without what was changed in
// its turns: those changes stay as made, the turns' value also where the work set another since, with
// their undo step once undo registers again, and the next save writes them; a value naming what the
// work made is not set again, as that is gone.
TEST_F(ContextTest, RollbackKeepingChangesInTurns_TakesBackOnlyTheWorksOwnChanges)
{
    TestAuthor *author = insertAuthor(QStringLiteral("stored"));
    TestBook *edited = insertBook(QStringLiteral("stored"));
    TestBook *overruled = insertBook(QStringLiteral("overruled"));
    TestBook *deletedInTurn = insertBook(QStringLiteral("deleted in a turn"));
    TestBook *deletedByWork = insertBook(QStringLiteral("deleted by the work"));
    ManagedObject *shelf = context->insertNewObject(QStringLiteral("Shelf"));
    save();
    // Undo is cleared and stops registering, so the work's own changes leave no undo step.
    UndoManager *undo = context->undoManager();
    undo->removeAllActions();
    undo->disableUndoRegistration();
    // Everything up to runTurn is the work's own: a page count, two new objects joined to the
    // author and the shelf, and a deletion.
    edited->setValueForKey(10, "pages");
    TestAuthor *workAuthor = insertAuthor(QStringLiteral("made by the work"));
    TestBook *workBook = insertBook(QStringLiteral("made by the work"));
    workBook->setValueForKey(author->toVariant(), "author");
    shelf->addObject(QStringLiteral("books"), workBook);
    context->deleteObject(deletedByWork);
    TestBook *madeInTurn = nullptr;
    // Changes made inside runTurn count as the turn's, and rollbackKeepingChangesInTurns keeps
    // them.
    context->runTurn([&] {
        edited->setTitle(QStringLiteral("edited in a turn"));
        // The turn points edited at an object the work made; after the rollback that value is not
        // set again, since the object is gone.
        edited->setValueForKey(workAuthor->toVariant(), "author");
        // The turn sets a title that the work then overrides; the rollback keeps the turn's title.
        overruled->setTitle(QStringLiteral("the turn's"));
        shelf->addObject(QStringLiteral("books"), overruled);
        madeInTurn = insertBook(QStringLiteral("made in a turn"));
        madeInTurn->setValueForKey(author->toVariant(), "author");
        context->deleteObject(deletedInTurn);
    });
    overruled->setTitle(QStringLiteral("the work's"));
    context->processPendingChanges();
    // Registration is back on before the rollback, so the kept turn changes get an undo step.
    undo->enableUndoRegistration();

    context->rollbackKeepingChangesInTurns();
    EXPECT_FALSE(workAuthor->isValid());
    EXPECT_FALSE(workBook->isValid());
    // The work's deletion is taken back.
    EXPECT_FALSE(deletedByWork->isDeleted());
    // Only the turn's title is left as a change: the work's pages and the author naming the work's
    // own object are dropped.
    EXPECT_EQ(edited->changedValues(), QVariantMap({ { "title", "edited in a turn" } }));
    EXPECT_EQ(overruled->changedValues().value("title"), "the turn's");
    // The shelf holds only the book the turn added, seen from both sides; the work's book is gone.
    EXPECT_EQ(shelf->relatedObjects(QStringLiteral("books")), QList<ManagedObject *> { overruled });
    EXPECT_EQ(overruled->relatedObjects(QStringLiteral("shelves")), QList<ManagedObject *> { shelf });
    ASSERT_TRUE(madeInTurn->isInserted());
    EXPECT_EQ(madeInTurn->author(), author);
    EXPECT_EQ(author->relatedObjects(QStringLiteral("books")), QList<ManagedObject *> { madeInTurn });
    EXPECT_TRUE(deletedInTurn->isDeleted());
    // The undo step appears only once the event loop turns.
    turnEventLoop();
    EXPECT_TRUE(undo->canUndo());

    save();
    // The next save writes the turn's changes: the work's deletion is not stored, made in a turn
    // carries the stored author's key, and no author made by the work is written.
    EXPECT_EQ(rowsOfFile(m_path, "SELECT title || ' ' || pages || ' ' || ifnull(author, '-') FROM Book ORDER BY title"),
              QStringList({ QStringLiteral("deleted by the work 0 -"), QStringLiteral("edited in a turn 0 -"),
                            QStringLiteral("made in a turn 0 %1").arg(author->objectID().key()),
                            QStringLiteral("the turn's 0 -") }));
    EXPECT_EQ(rowsOfFile(m_path, "SELECT count(*) FROM Author"), QStringList { "1" });
    // The step takes the turns' changes back.
    undo->undo();
    EXPECT_EQ(edited->title(), "stored");
    EXPECT_EQ(overruled->title(), "overruled");
    // Undo takes back the turn's changes as a whole, including the inserted book and the turn's
    // deletion.
    EXPECT_FALSE(madeInTurn->isInserted() || madeInTurn->isUpdated());
    EXPECT_TRUE(shelf->relatedObjects(QStringLiteral("books")).isEmpty());
    EXPECT_FALSE(deletedInTurn->isDeleted());
}

// A rollback or reset asked for in a turn after a save's write happens once the save has marked what it
// wrote (it drops only what changed since), and a deletion the write stored and a turn undid brings the
// object back as new: memory stays as the store holds it, and the next save loses nothing.
TEST_F(ContextTest, ARollbackResetOrUndoInATurnAfterTheWrite_LeavesMemoryAsTheStore)
{
    // Each case acts in one turn of one save: a rollback, a reset or an undo after the write, or a
    // rollback before it.
    enum class Asked { Rollback, Reset, UndoOfADeletion, RollbackBeforeTheWrite };
    for (const Asked asked : { Asked::Rollback, Asked::Reset, Asked::UndoOfADeletion, Asked::RollbackBeforeTheWrite }) {
        const int at = int(asked);
        open();
        for (ManagedObject *book : fetch(QStringLiteral("Book")))
            context->deleteObject(book);
        TestBook *kept = insertBook(QStringLiteral("kept"));
        TestBook *deleted = insertBook(QStringLiteral("deleted"));
        save();
        // Undo starts empty, so the undo below reaches the deletion's own step.
        context->undoManager()->removeAllActions();
        kept->setTitle(QStringLiteral("saved"));
        TestBook *added = insertBook(QStringLiteral("added"));
        turnEventLoop(); // the deletion gets an undo step of its own
        context->deleteObject(deleted);
        context->processPendingChanges();
        turnEventLoop();
        bool written = false;
        bool done = false;
        {
            const SaveWriteScope scope(
                *context,
                [&](const std::function<void()> &write) {
                    write();
                    written = true;
                },
                [&] {
                    // The turn acts at most once, on the side of the write the case asks for:
                    // before it for RollbackBeforeTheWrite, after it for the others.
                    const bool before = asked == Asked::RollbackBeforeTheWrite;
                    if (done || written == before || (before && !kept->calls.contains(QStringLiteral("willSave"))))
                        return;
                    done = true;
                    if (asked == Asked::UndoOfADeletion) {
                        // The last undo step is the deletion, so undoing it brings the deleted
                        // book back after the store has already removed its row.
                        context->undoManager()->undo();
                        return;
                    }
                    // Changed after the write and then rolled back or reset; that must drop this
                    // change alone.
                    kept->setTitle(QStringLiteral("changed after the write"));
                    if (asked == Asked::Reset)
                        context->reset();
                    else
                        context->rollback();
                    // After the write, the call returns with the change still in place: the
                    // rollback or reset waits until the save has marked what it wrote.
                    EXPECT_TRUE(before || kept->title() == "changed after the write") << at;
                });
            save();
        }
        ASSERT_TRUE(done) << at;
        const QStringList stored = rowsOfFile(m_path, "SELECT title FROM Book ORDER BY title");
        // Rolled back before the write, nothing is written: the store keeps both old rows, the new
        // book is dropped and nothing is pending.
        if (asked == Asked::RollbackBeforeTheWrite) {
            EXPECT_EQ(stored, QStringList({ "deleted", "kept" })) << at;
            EXPECT_EQ(kept->title(), "kept") << at;
            EXPECT_FALSE(added->isValid()) << at;
            EXPECT_FALSE(context->hasChanges()) << at;
            continue;
        }
        // In the after-write cases the store holds what the save wrote: the renamed book and the
        // new one, without the deleted one.
        EXPECT_EQ(stored, QStringList({ "added", "saved" })) << at;
        if (asked == Asked::Reset) {
            // Reset forgets every object, so a fetch makes new ones with the stored titles, in key
            // order.
            EXPECT_FALSE(kept->isValid()) << at;
            EXPECT_EQ(titles(fetch(QStringLiteral("Book"))), QStringList({ "saved", "added" })) << at;
            continue;
        }
        // The rollback dropped only the later change: kept stays at its saved title and added is
        // stored.
        EXPECT_EQ(kept->title(), "saved") << at;
        EXPECT_TRUE(added->isValid() && !added->isInserted()) << at;
        if (asked == Asked::Rollback) {
            // The deletion was written, so the rolled-back context has nothing pending and the
            // deleted book stays invalid.
            EXPECT_FALSE(context->hasChanges()) << at;
            EXPECT_FALSE(deleted->isValid()) << at;
            continue;
        }
        // Undone after the write: new again, and the next save stores it.
        ASSERT_TRUE(deleted->isValid()) << at;
        // The undone deletion comes back as an insert, so the next save writes the row again.
        EXPECT_TRUE(deleted->isInserted()) << at;
        save();
        EXPECT_EQ(rowsOfFile(m_path, "SELECT title FROM Book ORDER BY title"),
                  QStringList({ "added", "deleted", "saved" }))
            << at;
    }
}

TEST_F(ContextTest, ChangesMadeInWillSave_AreSavedToo)
{
    TestBook *book = insertBook(QStringLiteral("x"));
    save();
    // A willSave that changes another object: that object gets its own willSave and is written.
    TestAuthor *author = insertAuthor(QStringLiteral("A"));
    save();
    book->setTitle(QStringLiteral("y"));
    // A willSave handler that renames the author during the save.
    QObject::connect(context.get(), &ManagedObjectContext::willSave, context.get(),
                     [author] { author->setName(QStringLiteral("stamped")); });
    save();
    // The author changed inside the save gets its own willSave, with name as its changed key, and
    // a fresh context reads the stamped name.
    EXPECT_EQ(author->willSaveStates.last(), "updated:name");
    EXPECT_EQ(titles(fetch(QStringLiteral("Author"), {}, newContext().get()), QStringLiteral("name")),
              QStringList { "stamped" });
}

TEST_F(ContextTest, ObjectsDidChange_IsPostedOncePerEventLoopTurn)
{
    ContextRecorder recorder(context.get());
    auto &spy = recorder.changes;
    TestBook *book = insertBook(QStringLiteral("a"));
    book->setTitle(QStringLiteral("b"));
    book->setValueForKey(3, "pages");
    // Changes are collected, not posted at once.
    EXPECT_EQ(spy.size(), 0);
    turnEventLoop();
    ASSERT_EQ(spy.size(), 1);
    const ObjectsChange &change = spy[0];
    // The insert and the later sets on the same book fold into one notification that lists the
    // book as inserted.
    EXPECT_EQ(change.inserted, QList<ManagedObject *> { book });
    save();
    spy.clear();
    book->setTitle(QStringLiteral("c"));
    // An object inserted and deleted before the next notification.
    context->deleteObject(insertBook(QStringLiteral("temp")));
    turnEventLoop();
    // The second turn posts nothing new: one notification per turn that has changes.
    turnEventLoop();
    ASSERT_EQ(spy.size(), 1);
    // Only the edited book is listed as updated.
    EXPECT_EQ(spy[0].updated, QList<ManagedObject *> { book });
}

TEST_F(ContextTest, Rollback_RestoresSavedStateAndDropsNewObjects)
{
    TestAuthor *author = insertAuthor(QStringLiteral("A"));
    TestBook *book = insertBook(QStringLiteral("saved"));
    book->setValueForKey(author->toVariant(), "author");
    save();
    book->setTitle(QStringLiteral("edited"));
    TestBook *added = insertBook(QStringLiteral("added"));
    // The added book joins the author before the rollback.
    author->addObject(QStringLiteral("books"), added);
    context->deleteObject(book);
    // Processing first lets the deletion reach the inverse sides, so the rollback has to restore
    // those too.
    context->processPendingChanges();
    context->rollback();
    EXPECT_FALSE(context->hasChanges());
    EXPECT_EQ(book->title(), "saved");
    EXPECT_FALSE(book->isDeleted());
    // Rollback restores the relationship on both sides: the book's author, and the author's books
    // without the dropped insert.
    EXPECT_EQ(book->author(), author);
    EXPECT_FALSE(added->isValid());
    EXPECT_EQ(author->relatedObjects(QStringLiteral("books")), QList<ManagedObject *> { book });
    EXPECT_EQ(titles(fetch(QStringLiteral("Book"))), QStringList { "saved" });
}

TEST_F(ContextTest, Reset_ForgetsObjectsAndTurnsThemIntoFaults)
{
    TestBook *book = insertBook(QStringLiteral("saved"));
    save();
    book->calls.clear();
    context->reset();
    // Reset turns the object into a fault, calling willTurnIntoFault, and the object leaves the
    // context.
    EXPECT_EQ(book->calls, QStringList { "willTurnIntoFault" });
    EXPECT_FALSE(book->isValid());
    EXPECT_EQ(book->title(), "saved"); // the pointer stays usable
    const auto books = fetch(QStringLiteral("Book"));
    ASSERT_EQ(books.size(), 1);
    // A fetch after the reset makes a new object for the same row.
    EXPECT_NE(books[0], book);
    EXPECT_EQ(books[0]->valueForKey("title").toString(), "saved");
}

TEST_F(ContextTest, Refresh_ReadsSavedValuesAgain)
{
    TestBook *book = insertBook(QStringLiteral("one"));
    save();
    auto other = newContext();
    auto *otherBook = static_cast<TestBook *>(fetch(QStringLiteral("Book"), {}, other.get())[0]);
    otherBook->setTitle(QStringLiteral("two"));
    otherBook->setValueForKey(5, "pages");
    // The other context saves a new title and page count; nothing merges them here, so this
    // context still holds the old ones.
    save(other.get());

    book->setValueForKey(9, "pages");
    book->calls.clear();
    // Refreshing with merge reads the stored values again, calling willTurnIntoFault then
    // awakeFromFetch, and keeps pending changes on top.
    context->refreshObject(book, true);
    EXPECT_EQ(book->calls, QStringList({ "willTurnIntoFault", "awakeFromFetch" }));
    EXPECT_EQ(book->title(), "two");
    EXPECT_EQ(book->valueForKey("pages").toInt(), 9); // the pending change stays on top
    // Without merge the pending change is dropped and the stored 5 is read.
    context->refreshObject(book, false);
    EXPECT_EQ(book->valueForKey("pages").toInt(), 5);
    EXPECT_FALSE(context->hasChanges());
}

TEST_F(ContextTest, EqualityFetch_ReadsFewRowsButStillSeesPendingValues)
{
    // pages is the character code of the title's letter: x gives 120, y 121, z 122.
    for (const char *title : { "x", "y", "x", "z" })
        insertBook(QString::fromLatin1(title))->setValueForKey(int(title[0]), "pages");
    save();
    open();
    // In key order the rows are x(120), y(121), x(120), z(122).
    const auto all = fetch(QStringLiteral("Book"));
    all[1]->setValueForKey("x", "title"); // y -> x, only in memory
    all[2]->setValueForKey("w", "title"); // x -> w, only in memory
    insertBook(QStringLiteral("x"));
    // The matches are the first stored x, the y changed to x in memory, and the new book. The
    // second stored x, now w in memory, is left out although its row still matches.
    const auto matches = fetch(QStringLiteral("Book"), QStringLiteral("title == 'x'"));
    ASSERT_EQ(matches.size(), 3);
    EXPECT_EQ(matches[0], all[0]);
    EXPECT_EQ(matches[1], all[1]); // in key order, although found among the changed objects
    EXPECT_TRUE(matches[2]->isInserted());
    // Only the first x has 120 pages: the changed y keeps 121 and the new book has 0.
    EXPECT_EQ(fetch(QStringLiteral("Book"), QStringLiteral("title == 'x' AND pages == 120")).size(), 1);
    // A filter on the abstract parent that matches nothing gives an empty list.
    EXPECT_EQ(fetch(QStringLiteral("Owner"), QStringLiteral("uniqueID == 'none'")).size(), 0);
    // 122 is the z row.
    EXPECT_EQ(fetch(QStringLiteral("Book"), QStringLiteral("pages == 122")).size(), 1);
    // [c] compares without case, so 'X' finds the same three.
    EXPECT_EQ(fetch(QStringLiteral("Book"), QStringLiteral("title ==[c] 'X'")).size(), 3);
}

TEST_F(ContextTest, ObjectsThatLeftTheContext_IgnoreChanges)
{
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    TestBook *book = insertBook(QStringLiteral("saved"));
    save();
    context->reset();
    // After the reset the old pointers take no changes.
    book->setTitle(QStringLiteral("after reset"));
    EXPECT_EQ(book->title(), "saved");
    TestAuthor *bob = insertAuthor(QStringLiteral("Bob"));
    bob->addObject("books", book); // a forgotten object never joins a live one
    // bob's books are empty, so value(0) is null; ann has also left the context.
    ann->addObject("books", bob->relatedObjects("books").value(0));
    EXPECT_TRUE(bob->relatedObjects("books").isEmpty());
    save();
    // Only the stored row is found; the title set after the reset was never written.
    EXPECT_EQ(titles(fetch(QStringLiteral("Book"))), QStringList { "saved" });
}

TEST_F(ContextTest, ObjectDeletedByAnotherStoreUser_ResolvesToNothing)
{
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    TestBook *book = insertBook(QStringLiteral("b"));
    book->setValueForKey(ann->toVariant(), "author");
    save();
    const ManagedObjectID annID = ann->objectID();
    open();
    ManagedObject *reread = fetch(QStringLiteral("Book"))[0];
    // Another context deletes the author and saves; this context is not told.
    auto other = newContext();
    // Only the other context knows of the delete; nothing merges it here.
    other->deleteObject(other->existingObjectWithID(annID));
    save(other.get());
    ManagedObject *author = reread->relatedObject("author"); // a shell of the vanished row
    ASSERT_TRUE(author);
    // The shell reads no values and is not valid, and a lookup by ID finds nothing.
    EXPECT_FALSE(author->valueForKey("name").isValid());
    EXPECT_FALSE(author->isValid());
    EXPECT_EQ(context->existingObjectWithID(annID), nullptr);
}

TEST_F(ContextTest, Rollback_CorrectsToManyReadDuringTheChanges)
{
    TestAuthor *ann = insertAuthor(QStringLiteral("Ann"));
    insertBook(QStringLiteral("b"));
    save();
    open();
    auto *book = static_cast<TestBook *>(fetch(QStringLiteral("Book"))[0]);
    ManagedObject *author = fetch(QStringLiteral("Author"))[0];
    book->setValueForKey(author->toVariant(), "author"); // the author's books are not read yet
    // Reading the author's books now also gives the unsaved join.
    EXPECT_EQ(author->relatedObjects("books"), QList<ManagedObject *> { book });
    // Rollback drops the join on both sides, including the to-many read while the change was
    // pending.
    context->rollback();
    EXPECT_EQ(book->author(), nullptr);
    EXPECT_TRUE(author->relatedObjects("books").isEmpty());
    Q_UNUSED(ann);
}

TEST_F(ContextTest, EntityClasses_ComeFromTheRegistryOrArePlainObjects)
{
    // Book is registered to TestBook, so inserting a Book gives that class.
    EXPECT_TRUE(dynamic_cast<TestBook *>(context->insertNewObject(QStringLiteral("Book"))));
    ManagedObject *plain = context->insertNewObject(QStringLiteral("Note"));
    ASSERT_TRUE(plain);
    // Note has no registered class and gives a plain object, not a recording one.
    EXPECT_FALSE(dynamic_cast<RecordingObject *>(plain));
    EXPECT_EQ(context->insertNewObject(QStringLiteral("Owner")), nullptr); // abstract
    // An unknown entity yields null.
    EXPECT_EQ(context->insertNewObject(QStringLiteral("Nothing")), nullptr);

    // An old model naming a class nobody registered still works, with plain objects.
    const ManagedObjectModelPtr old = ManagedObjectModel::fromJson(
        R"({"version":"Old1","entities":[{"name":"Thing","className":"MOGoneLongAgo",
            "attributes":[{"name":"label","type":"string"}]}]})");
    ASSERT_TRUE(old);
    auto oldCoordinator = std::make_shared<PersistentStoreCoordinator>(old);
    ASSERT_TRUE(oldCoordinator->addPersistentStore(m_dir.filePath(QStringLiteral("Old.db"))));
    ManagedObjectContext oldContext;
    oldContext.setPersistentStoreCoordinator(oldCoordinator);
    ManagedObject *thing = oldContext.insertNewObject(QStringLiteral("Thing"));
    ASSERT_TRUE(thing);
    thing->setValueForKey("kept", "label");
    // Saving the plain object works as it does for any registered class.
    EXPECT_TRUE(oldContext.save());
}

TEST_F(ContextTest, ObjectLookUp_TellsAnObjectThatDoesNotExistFromAStoreThatCannotBeRead)
{
    TestBook *book = insertBook(QStringLiteral("x"));
    save();
    const ManagedObjectID bookID = book->objectID();
    open();
    auto other = newContext();
    // Another context deletes the row and saves.
    other->deleteObject(other->existingObjectWithID(bookID));
    save(other.get());

    Error error;
    // The row is gone but the store reads fine, so the lookup reports NotFound.
    EXPECT_EQ(context->existingObjectWithID(bookID, &error), nullptr);
    EXPECT_EQ(error.code(), ObjectStoreError::NotFound) << error.toString().toStdString();

    // A second book gives a row that still exists when the table is dropped below.
    insertBook(QStringLiteral("y"));
    save();
    // The only book left is y.
    const ManagedObjectID otherID = fetch(QStringLiteral("Book"))[0]->objectID();
    open();
    sqlite3 *db = nullptr;
    // Dropping the table makes the store unreadable for that entity.
    ASSERT_EQ(openOutsideConnection(m_path, &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "DROP TABLE \"Book\"", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    // Cleared so the code checked below comes from this lookup alone.
    error = {};
    EXPECT_EQ(context->existingObjectWithID(otherID, &error), nullptr);
    EXPECT_EQ(error.domain(), ObjectStoreError::kDomain);
    // The code is IO, not NotFound: a store that cannot be read is told apart from a missing row.
    EXPECT_EQ(error.code(), ObjectStoreError::IO) << error.toString().toStdString();
}

// What a higher layer keeps beside the objects is written with the save that made it, or not at all.
TEST_F(ContextTest, SaveMetadataProvider_WritesItsKeysInsideTheSavesTransaction)
{
    int calls = 0;
    QList<bool> outcomes;
    const auto outcome = [&outcomes](bool committed, qint64) { outcomes.append(committed); };
    // The provider is called per save and returns a counter that rises with each call; the outcome
    // callback records whether the save committed.
    context->setSaveMetadataProvider([&calls] { return QVariantMap { { "Pending", ++calls } }; }, outcome);
    insertBook(QStringLiteral("kept"));
    save();
    // The key reaches both the coordinator's metadata and the file itself.
    EXPECT_EQ(coordinator->metadata().value("Pending").toInt(), 1);
    EXPECT_EQ(PersistentStoreCoordinator::metadataForPersistentStore(m_path).value("Pending").toInt(), 1);
    EXPECT_EQ(outcomes, QList<bool> { true });

    // Metadata that cannot be written fails the whole save: neither the objects nor the keys are stored.
    context->setSaveMetadataProvider(
        [] { return QVariantMap { { "Pending", QVariant::fromValue(static_cast<void *>(nullptr)) } }; }, outcome);
    insertBook(QStringLiteral("refused"));
    EXPECT_FALSE(context->save());
    // The outcome reports the failed commit.
    EXPECT_EQ(outcomes, (QList<bool> { true, false }));
    // The first save's value stays, in memory here and in the file after the reopening below.
    EXPECT_EQ(coordinator->metadata().value("Pending").toInt(), 1);
    EXPECT_EQ(titles(fetch(QStringLiteral("Book"), {}, newContext().get())), QStringList { "kept" });
    open();
    EXPECT_EQ(coordinator->metadata().value("Pending").toInt(), 1);
}

TEST_F(ContextTest, Attachments_AreKeptPerTypeUntilDetached)
{
    struct Marker
    {
        int value = 0;
    };
    // Nothing is attached at first.
    EXPECT_EQ(context->attachment<Marker>(), nullptr);
    auto marker = std::make_shared<Marker>(Marker { 7 });
    context->setAttachment(marker);
    // The same shared pointer comes back.
    EXPECT_EQ(context->attachment<Marker>(), marker);
    // Attachments are kept per type, so another type finds nothing.
    EXPECT_EQ(context->attachment<QString>(), nullptr);
    // Setting an empty pointer detaches.
    context->setAttachment(std::shared_ptr<Marker>());
    EXPECT_EQ(context->attachment<Marker>(), nullptr);
}

TEST_F(ContextTest, FetchStoredObjects_ReadsOneEntityPageByPageInKeyOrder)
{
    // Books are interleaved with authors, yet each page holds books only.
    for (const char *title : { "b1", "b2", "b3", "b4", "b5" }) {
        insertBook(QString::fromLatin1(title));
        insertAuthor(QStringLiteral("a"));
    }
    save();
    const EntityDescription &book = *coordinator->model().entity(QStringLiteral("Book"));
    auto reader = newContext();
    QStringList pages;
    // Starting after key 0 begins before the first row.
    qint64 after = 0;
    for (;;) {
        Error error;
        // Pages of 2 from 5 books give b1,b2 then b3,b4 then b5, and an empty page ends the loop.
        const QList<ManagedObject *> page = reader->fetchStoredObjects(book, after, 2, &error);
        ASSERT_TRUE(error.isNull()) << error.toString().toStdString();
        if (page.isEmpty())
            break;
        pages << titles(page).join(QLatin1Char(','));
        // The next page starts after the last key read.
        after = page.last()->objectID().key();
    }
    EXPECT_EQ(pages, QStringList({ "b1,b2", "b3,b4", "b5" }));
    // countStoredObjects agrees with the pages: 5 rows.
    EXPECT_EQ(reader->countStoredObjects(book), 5);
    // Pending changes of the reading context stay out: a page is what the store holds.
    insertBook(QStringLiteral("new"), reader.get());
    EXPECT_EQ(reader->fetchStoredObjects(book, 0, 10).size(), 5);
    EXPECT_EQ(reader->countStoredObjects(book), 5);
}

TEST_F(ContextTest, ObjectWithID_GivesAnUnreadObjectThatReadsOnFirstUse)
{
    TestBook *stored = insertBook(QStringLiteral("kept"));
    save();
    const ManagedObjectID id = stored->objectID();
    auto other = newContext();
    // objectWithID gives an object of the registered class without reading the store.
    auto *fault = dynamic_cast<TestBook *>(other->objectWithID(id));
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault, other->objectWithID(id)); // registered once
    // Nothing has been read yet, so there is no lifecycle call.
    EXPECT_TRUE(fault->calls.isEmpty()); // nothing read yet
    // The first access reads the row and calls awakeFromFetch once.
    EXPECT_EQ(fault->title(), QStringLiteral("kept"));
    EXPECT_EQ(fault->calls, QStringList({ "awakeFromFetch" }));
    // Temporary IDs and IDs of another store are not this store's objects.
    EXPECT_FALSE(other->objectWithID(insertBook(QStringLiteral("new"))->objectID()));
    EXPECT_FALSE(other->objectWithID(ManagedObjectID()));
}

// Joining new books to an author that is a fault leaves the author unread; its books, read later, hold the
// new ones beside the stored ones, and a save stores the joins.
TEST_F(ContextTest, JoiningAFaultsOneToManySide_DoesNotReadTheFault)
{
    TestAuthor *stored = insertAuthor(QStringLiteral("Ann"));
    insertBook(QStringLiteral("first"))->setValueForKey(stored->toVariant(), QStringLiteral("author"));
    save();
    const ManagedObjectID id = stored->objectID();
    auto other = newContext();
    auto *author = dynamic_cast<TestAuthor *>(other->objectWithID(id));
    ASSERT_TRUE(author);
    TestBook *second = insertBook(QStringLiteral("second"), other.get());
    // The join is made from the book's to-one side.
    second->setValueForKey(author->toVariant(), QStringLiteral("author"));
    // The author stays a fault, with no lifecycle calls.
    EXPECT_TRUE(author->isFault());
    EXPECT_TRUE(author->calls.isEmpty());
    EXPECT_EQ(second->author(), author);
    // Reading the fault's books now gives the stored first and the unsaved second; sorted because
    // their order is not what is checked.
    QStringList books = titles(author->relatedObjects(QStringLiteral("books")));
    books.sort();
    EXPECT_EQ(books, QStringList({ "first", "second" }));
    save(other.get());
    auto third = newContext();
    // A third context filters through author.name and finds both books, so the join was stored.
    EXPECT_EQ(fetch(QStringLiteral("Book"), QStringLiteral("author.name == 'Ann'"), third.get()).size(), 2);

    // Moving a book from one fault to another: each side reads right afterwards.
    auto fourth = newContext();
    // Bea is saved from a fourth context, so a fifth can hold both authors as faults.
    TestAuthor *bea = insertAuthor(QStringLiteral("Bea"), fourth.get());
    save(fourth.get());
    auto fifth = newContext();
    auto *ann = dynamic_cast<TestAuthor *>(fifth->objectWithID(id));
    auto *beaFault = dynamic_cast<TestAuthor *>(fifth->objectWithID(bea->objectID()));
    const QList<ManagedObject *> secondInFifth = fetch(QStringLiteral("Book"), QStringLiteral("title == 'second'"), fifth.get());
    ASSERT_EQ(secondInFifth.size(), 1);
    // Moving second from Ann to Bea changes both faults' to-many sides.
    secondInFifth.front()->setValueForKey(beaFault->toVariant(), QStringLiteral("author"));
    // Each side, read afterwards, reflects the move: Ann keeps first and Bea has second.
    EXPECT_EQ(titles(ann->relatedObjects(QStringLiteral("books"))), QStringList({ "first" }));
    EXPECT_EQ(titles(beaFault->relatedObjects(QStringLiteral("books"))), QStringList({ "second" }));
}

TEST_F(ContextTest, ChangeCount_GrowsAtEachChangeAtOnceAndNotOnReads)
{
    TestAuthor *author = insertAuthor(QStringLiteral("A"));
    TestBook *book = insertBook(QStringLiteral("saved"));
    book->setValueForKey(author->toVariant(), "author");
    save();
    // A shared counter the context raises on each change.
    const std::shared_ptr<const ManagedObjectContext::ChangeCounter> counter = context->changeCounter();
    const struct
    {
        const char *what;
        std::function<void()> change;
    } changes[] = {
        {"value", [&] { book->setTitle(QStringLiteral("edited")); }},
        {"same value again, already noted", [&] { book->setTitle(QStringLiteral("edited again")); }},
        {"relationship", [&] { author->addObject(QStringLiteral("books"), insertBook(QStringLiteral("other"))); }},
        {"insert", [&] { insertBook(QStringLiteral("new")); }},
        {"delete", [&] { context->deleteObject(book); }},
        {"rollback", [&] { context->rollback(); }},
        {"save", [&] { book->setTitle(QStringLiteral("kept")); save(); }},
        {"refresh", [&] { context->refreshObject(book, false); }},
        {"reset", [&] { context->reset(); }},
    };
    // Each entry must raise the counter, including a second change to a key already changed, and a
    // refresh or reset with nothing pending.
    for (const auto &entry : changes) {
        const quint64 before = counter->load();
        entry.change();
        // At once: no turn of the event loop in between.
        EXPECT_GT(counter->load(), before) << entry.what;
    }

    // Reading objects from the store, faults included, changes nothing.
    turnEventLoop();
    const quint64 before = counter->load();
    const QList<ManagedObject *> books = fetch(QStringLiteral("Book"));
    ASSERT_FALSE(books.isEmpty());
    QStringList read;
    for (ManagedObject *object : books) {
        auto *found = static_cast<TestBook *>(object);
        read << found->title();
        // Following the author reads a fault too.
        if (TestAuthor *owner = found->author())
            read << owner->name();
    }
    // Processing pending changes after the reads still leaves the count as it was.
    context->processPendingChanges();
    EXPECT_EQ(counter->load(), before) << read.join(u',').toStdString();
}

TEST_F(ContextTest, ChangeCount_OutlivesItsContext)
{
    // The counter is held by shared pointer, apart from the context.
    const std::shared_ptr<const ManagedObjectContext::ChangeCounter> counter = context->changeCounter();
    insertBook(QStringLiteral("a"));
    const quint64 last = counter->load();
    // This resets the fixture's unique_ptr, destroying the context; it is not the context's own
    // reset.
    context.reset();
    // The counter stays readable and keeps its last value after the context is gone.
    EXPECT_EQ(counter->load(), last);
}
