// Kept values: figures a class computes and keeps in the row. A save writes them only from a context that
// has taken up every earlier save of the store (otherwise they may come from out-of-date values and are
// written as null); a clearing makes every row's figure null, in memory too, here and where it is merged.
// A figure added after stores were written comes to them when they open; one another program may have left
// stale reads as not known until the file is known sound and the figure made null in it.
#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/Predicates/Predicate.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <future>

namespace {

QString text(const QVariant &decimal)
{
    return decimal.isValid() ? decimal.value<Decimal>().toString() : QStringLiteral("null");
}

class KeptValuesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        Error error;
        const ManagedObjectModelPtr model = ManagedObjectModel::fromJson(
            R"({"version":"Kept1","entities":[{"name":"Doc","attributes":[
                {"name":"amount","type":"decimal"},{"name":"figure","type":"decimal","kept":true}]}]})",
            QString(), &error);
        ASSERT_TRUE(model) << error.toString().toStdString();
        ASSERT_TRUE(model->entity("Doc")->attribute("figure")->kept);
        coordinator = std::make_shared<PersistentStoreCoordinator>(model);
        ASSERT_TRUE(coordinator->addPersistentStore(m_dir.filePath("Kept.db"), &error)) << error.toString().toStdString();
    }

    std::unique_ptr<ManagedObjectContext> newContext()
    {
        auto context = std::make_unique<ManagedObjectContext>();
        context->setPersistentStoreCoordinator(coordinator);
        QObject::connect(context.get(), &ManagedObjectContext::didSave, context.get(),
                         [this, raw = context.get()](const ContextSaveInfo &info) { saves[raw].push_back(info); });
        return context;
    }

    // Sets the amount and its figure (the figure is the amount, as a class would compute it) and saves.
    static void setAndSave(ManagedObjectContext &context, ManagedObject *doc, const char *amount)
    {
        doc->setValueForKey(QString::fromLatin1(amount), "amount");
        doc->setValueForKey(QString::fromLatin1(amount), "figure");
        context.keepValues(doc); // as willSave would; the list is cleared when the save starts
        Error error;
        ASSERT_TRUE(context.save(&error)) << error.toString().toStdString();
    }

    QVariant storedFigure(const ManagedObject *doc)
    {
        auto reader = newContext();
        ManagedObject *read = reader->existingObjectWithID(doc->objectID());
        return read ? read->valueForKey("figure") : QVariant();
    }

    QTemporaryDir m_dir;
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::map<ManagedObjectContext *, std::vector<ContextSaveInfo>> saves;
};

} // namespace

TEST_F(KeptValuesTest, SaveOfAContextThatMissedASave_WritesNullUntilItTakesThatSaveUp)
{
    auto first = newContext();
    ManagedObject *doc = first->insertNewObject("Doc");
    setAndSave(*first, doc, "1");
    EXPECT_EQ(text(storedFigure(doc)), "1");

    auto second = newContext();
    ManagedObject *there = second->existingObjectWithID(doc->objectID());
    ASSERT_TRUE(there);
    EXPECT_TRUE(second->isCurrentWithStore());
    setAndSave(*first, doc, "2");
    EXPECT_FALSE(second->isCurrentWithStore());

    // The second context has not seen "2": its figure may be out of date and is written as unknown.
    setAndSave(*second, there, "3");
    EXPECT_FALSE(storedFigure(doc).isValid());
    EXPECT_FALSE(there->valueForKey("figure").isValid()) << "in memory as in the store";

    // Once it has taken up the first context's save it writes figures again; merges may come late and
    // in any order of other contexts' saves.
    ASSERT_TRUE(second->mergeChangesFromContextDidSave(saves[first.get()].back()));
    EXPECT_TRUE(second->isCurrentWithStore());
    setAndSave(*second, there, "4");
    EXPECT_EQ(text(storedFigure(doc)), "4");
    // The first context merges both saves of the second and is current again too.
    EXPECT_FALSE(first->isCurrentWithStore());
    for (const ContextSaveInfo &info : saves[second.get()])
        ASSERT_TRUE(first->mergeChangesFromContextDidSave(info));
    EXPECT_TRUE(first->isCurrentWithStore());
    EXPECT_EQ(text(doc->valueForKey("figure")), "4");
}

TEST_F(KeptValuesTest, Clearing_MakesEveryFigureNullInTheStoreAndInEveryContextThatMergesIt)
{
    auto first = newContext();
    auto second = newContext();
    std::vector<ManagedObject *> docs;
    for (const char *amount : { "1", "2", "3" }) {
        docs.push_back(first->insertNewObject("Doc"));
        setAndSave(*first, docs.back(), amount);
    }
    for (const ContextSaveInfo &info : saves[first.get()])
        ASSERT_TRUE(second->mergeChangesFromContextDidSave(info));
    ManagedObject *held = second->existingObjectWithID(docs[0]->objectID());
    ASSERT_EQ(text(held->valueForKey("figure")), "1");

    // A change of something every figure reads: the save clears them all, except the one it computes anew.
    QObject::connect(first.get(), &ManagedObjectContext::willSave, first.get(),
                     [&] { first->clearKeptValues(*coordinator->model().entity("Doc")); });
    setAndSave(*first, docs[2], "30");
    EXPECT_FALSE(storedFigure(docs[0]).isValid());
    EXPECT_FALSE(storedFigure(docs[1]).isValid());
    EXPECT_EQ(text(storedFigure(docs[2])), "30");
    EXPECT_FALSE(docs[0]->valueForKey("figure").isValid());
    EXPECT_EQ(text(docs[2]->valueForKey("figure")), "30");
    EXPECT_EQ(saves[first.get()].back().keptValuesCleared, QStringList { "Doc" });

    ASSERT_TRUE(second->mergeChangesFromContextDidSave(saves[first.get()].back()));
    EXPECT_FALSE(held->valueForKey("figure").isValid());
    EXPECT_EQ(text(held->valueForKey("amount")), "1");
}

// A kept figure added to a version after stores of it were written ("unversioned") is no change of the
// version: a store without its column opens without migration and gets the column, all null; a build that
// does not know the figure keeps reading and writing the store, and since it leaves the figure as it was,
// the next open by a build that knows it makes the figure null (not known) again, while a store only such
// builds wrote keeps it; a store that cannot take the column does not open, and says why. Only an optional
// kept value may be unversioned.
TEST(UnversionedKeptValue, LeavesTheVersion_AndIsAddedToAnOlderStoreWhenItOpens)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const char *older = R"({"version":"Kept1","entities":[{"name":"Doc","attributes":[
        {"name":"amount","type":"decimal"}]}]})";
    const char *newer = R"({"version":"Kept1","entities":[{"name":"Doc","attributes":[
        {"name":"amount","type":"decimal"},{"name":"figure","type":"decimal","kept":true,"unversioned":true}]}]})";
    Error error;
    const ManagedObjectModelPtr olderModel = ManagedObjectModel::fromJson(older, QString(), &error);
    const ManagedObjectModelPtr newerModel = ManagedObjectModel::fromJson(newer, QString(), &error);
    ASSERT_TRUE(olderModel && newerModel) << error.toString().toStdString();
    EXPECT_EQ(newerModel->entityVersionHashes(), olderModel->entityVersionHashes());
    const char *refused[] = {
        R"({"version":"K","entities":[{"name":"D","attributes":[{"name":"f","type":"decimal","unversioned":true}]}]})",
        R"({"version":"K","entities":[{"name":"D","attributes":[)"
        R"({"name":"f","type":"decimal","kept":true,"optional":false,"unversioned":true}]}]})",
    };
    for (const char *json : refused) {
        Error refusal;
        EXPECT_FALSE(ManagedObjectModel::fromJson(json, QString(), &refusal)) << json;
        EXPECT_TRUE(refusal.localizedDescription().contains(QStringLiteral("unversioned"))) << json;
    }

    const QString path = dir.filePath(QStringLiteral("Older.db"));
    auto openWith = [&path](const ManagedObjectModelPtr &model, Error *failure) {
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(model);
        return coordinator->addPersistentStore(path, failure) ? coordinator : nullptr;
    };
    // A context over the store opened with `model`; null, with `error` set, when it cannot open.
    auto contextWith = [&](const ManagedObjectModelPtr &model) -> std::unique_ptr<ManagedObjectContext> {
        auto coordinator = openWith(model, &error);
        if (!coordinator)
            return nullptr;
        auto context = std::make_unique<ManagedObjectContext>();
        context->setPersistentStoreCoordinator(std::move(coordinator));
        return context;
    };
    // Objects are found by value: an object id belongs to its model.
    auto written = [](ManagedObjectContext &context) {
        const QList<ManagedObject *> found = context.executeFetchRequest(
            FetchRequest(QStringLiteral("Doc"), Predicate::parse(QStringLiteral("amount == 4.5"))));
        return found.size() == 1 ? found.first() : nullptr;
    };
    {
        const std::unique_ptr<ManagedObjectContext> context = contextWith(olderModel);
        ASSERT_TRUE(context) << error.toString().toStdString();
        ManagedObject *doc = context->insertNewObject("Doc");
        doc->setValueForKey(QStringLiteral("4.5"), "amount");
        ASSERT_TRUE(context->save(&error)) << error.toString().toStdString();
    }
    // A store that cannot be written to cannot take the column.
    QFile::setPermissions(path, QFileDevice::ReadOwner);
    if (!QFileInfo(path).isWritable()) {
        Error failure;
        EXPECT_FALSE(openWith(newerModel, &failure));
        EXPECT_TRUE(failure.localizedDescription().contains(QStringLiteral("could not be brought up to date")))
            << failure.toString().toStdString();
    }
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    {
        const std::unique_ptr<ManagedObjectContext> context = contextWith(newerModel);
        ASSERT_TRUE(context) << error.toString().toStdString();
        ManagedObject *doc = written(*context);
        ASSERT_TRUE(doc);
        EXPECT_EQ(text(doc->valueForKey("amount")), "4.5");
        EXPECT_EQ(text(doc->valueForKey("figure")), "null");
        doc->setValueForKey(QStringLiteral("9"), "figure");
        context->keepValues(doc);
        ASSERT_TRUE(context->save(&error)) << error.toString().toStdString();
    }
    for (int reopened = 0; reopened < 2; ++reopened) {
        const std::unique_ptr<ManagedObjectContext> context = contextWith(newerModel);
        ASSERT_TRUE(context) << error.toString().toStdString();
        ManagedObject *doc = written(*context);
        ASSERT_TRUE(doc);
        EXPECT_EQ(text(doc->valueForKey("figure")), "9") << "only the newer build wrote since, reopened " << reopened;
    }
    // The older build again: it reads and writes as before, leaving the figure to the newer one.
    {
        const std::unique_ptr<ManagedObjectContext> context = contextWith(olderModel);
        ASSERT_TRUE(context) << error.toString().toStdString();
        ManagedObject *doc = written(*context);
        ASSERT_TRUE(doc);
        EXPECT_EQ(text(doc->valueForKey("amount")), "4.5");
        context->insertNewObject("Doc")->setValueForKey(QStringLiteral("1"), "amount");
        ASSERT_TRUE(context->save(&error)) << error.toString().toStdString();
    }
    const std::unique_ptr<ManagedObjectContext> context = contextWith(newerModel);
    ASSERT_TRUE(context) << error.toString().toStdString();
    ManagedObject *doc = written(*context);
    ASSERT_TRUE(doc);
    EXPECT_EQ(text(doc->valueForKey("figure")), "null") << "the older build may have changed what it is made of";
    EXPECT_EQ(text(doc->valueForKey("amount")), "4.5");
    EXPECT_EQ(context->countForFetchRequest(FetchRequest(QStringLiteral("Doc"))), 2);
}

// Another program wrote a file with an unversioned kept value (its stamp left behind). Nothing is written
// into the file before a check found it sound (here the one a window starts once it shows): until the value
// is made null in the file (on the check's thread, before its verdict), every connection reads it as not
// known and no query judges by it in SQL.
TEST(UnversionedKeptValue, BehindInAFileCheckedLater_ReadsAsNotKnownUntilTheCheckMadeItSo)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Error error;
    const ManagedObjectModelPtr model = ManagedObjectModel::fromJson(
        R"({"version":"Kept1","entities":[{"name":"Doc","attributes":[
        {"name":"amount","type":"decimal"},{"name":"figure","type":"decimal","kept":true,"unversioned":true}]}]})",
        QString(), &error);
    ASSERT_TRUE(model) << error.toString().toStdString();
    const QString path = dir.filePath(QStringLiteral("Kept.db"));
    {
        auto coordinator = std::make_shared<PersistentStoreCoordinator>(model);
        ASSERT_TRUE(coordinator->addPersistentStore(path, &error)) << error.toString().toStdString();
        ManagedObjectContext context;
        context.setPersistentStoreCoordinator(coordinator);
        ManagedObject *doc = context.insertNewObject("Doc");
        doc->setValueForKey(QStringLiteral("4.5"), "amount");
        doc->setValueForKey(QStringLiteral("9"), "figure");
        context.keepValues(doc);
        ASSERT_TRUE(context.save(&error)) << error.toString().toStdString();
    }
    const auto figureInFile = [&path] {
        sqlite3 *db = nullptr;
        QString figure = QStringLiteral("unreadable");
        sqlite3_stmt *statement = nullptr;
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK
            && sqlite3_prepare_v2(db, "SELECT coalesce(figure, 'null') FROM Doc", -1, &statement, nullptr) == SQLITE_OK
            && sqlite3_step(statement) == SQLITE_ROW)
            figure = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
        sqlite3_finalize(statement);
        sqlite3_close(db);
        return figure;
    };
    ASSERT_EQ(figureInFile(), "9");
    {
        sqlite3 *outside = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(path).constData(), &outside), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(outside, "UPDATE Doc SET amount = '5'", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(outside);
    }

    auto coordinator = std::make_shared<PersistentStoreCoordinator>(model);
    ASSERT_TRUE(coordinator->addPersistentStore(path, &error, true)) << error.toString().toStdString();
    const std::shared_ptr<PersistentStoreCoordinator> reader = coordinator->makeReadCoordinator(&error);
    ASSERT_TRUE(reader) << error.toString().toStdString();
    const auto count = [](const std::shared_ptr<PersistentStoreCoordinator> &over, const char *format) {
        ManagedObjectContext context;
        context.setPersistentStoreCoordinator(over);
        return context.countForFetchRequest(FetchRequest(QStringLiteral("Doc"), Predicate::parse(QString::fromLatin1(format))));
    };
    const auto figure = [](const std::shared_ptr<PersistentStoreCoordinator> &over) {
        ManagedObjectContext context;
        context.setPersistentStoreCoordinator(over);
        const QList<ManagedObject *> docs = context.executeFetchRequest(FetchRequest(QStringLiteral("Doc")));
        return docs.size() == 1 ? text(docs.first()->valueForKey("figure")) : QStringLiteral("no doc");
    };
    for (const auto &over : { coordinator, reader }) {
        EXPECT_EQ(figure(over), "null");
        EXPECT_EQ(count(over, "figure == 9"), 0);
        EXPECT_EQ(count(over, "figure == nil"), 1);
    }
    EXPECT_EQ(figureInFile(), "9") << "written before the file was checked";

    std::promise<void> checked;
    coordinator->startIntegrityCheck([&checked] { checked.set_value(); });
    checked.get_future().wait();
    EXPECT_EQ(figureInFile(), "null");
    // From now on the file's values are read and judged as stored: one this build keeps stays.
    ManagedObjectContext context;
    context.setPersistentStoreCoordinator(coordinator);
    ManagedObject *doc = context.executeFetchRequest(FetchRequest(QStringLiteral("Doc"))).value(0);
    ASSERT_TRUE(doc);
    doc->setValueForKey(QStringLiteral("6"), "figure");
    context.keepValues(doc);
    ASSERT_TRUE(context.save(&error)) << error.toString().toStdString();
    for (const auto &over : { coordinator, reader }) {
        EXPECT_EQ(figure(over), "6");
        EXPECT_EQ(count(over, "figure == 6"), 1);
    }
}
