// An item's stock left, as the inventory filters and sorts it, is figured by the store in SQL exactly as
// memory computes it: booked stock less what sent documents that take goods out sold, a line counting its
// first quantity, times the second where it uses one; saved or not. The figure each item keeps in its row
// is what it computes after every kind of change saved, undone, or made before figures were kept.
#include "Model/Controllers/OperationsFixture.h"
#include "OutsideConnection.h"

#include "Model/Derived/INKeptStock.h"
#include "Model/Entities/MOStock.h"
#include "Model/Quantities/StockQuantities.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/QueryDifferential.h"
#include "Platform/ObjectStore/QueryPlanner.h"

#include <sqlite3.h>

#include <functional>

namespace {

class StockQuantitiesTest : public OperationsTest
{
protected:
    void SetUp() override
    {
        OperationsTest::SetUp();
        invoiceType->setStockModifier(-1);
        creditNoteType->setStockModifier(1);
        sentInvoice = sent(invoiceType);
        draftInvoice = document(invoiceType);
        sentEstimate = sent(estimateType);
        sentCredit = sent(creditNoteType);

        // Stock left:                                   booked   sold
        left = stocked("5", { "2" }); //                     5      2      3
        even = stocked("2", { "2" }); //                     2      2      0
        bare = insert<MOItem>(); //                           -      -      0
        bare->setTitle(QStringLiteral("Bare"));
        twofold = stocked("3", {}); //                       3      2 x 2  -1
        itemLine(sentInvoice, twofold, "2")->setQuantity2(dec("2"));
        twofold->lineItems().front()->setUsesSecondQuantity(true);
        drafted = stocked("1", {}); //                       1      (draft) 1
        draftLine = itemLine(draftInvoice, drafted, "5");
        estimated = stocked("1", {}); //                     1      (estimate) 1
        estimateLine = itemLine(sentEstimate, estimated, "4");
        secondUnused = stocked("0.5", { "0.25" }); //        0.5    0.25 (second quantity not used) 0.25
        secondUnused->lineItems().front()->setQuantity2(dec("7"));
        credited = stocked("-1", {}); //                     -1     (credit note) -1
        itemLine(sentCredit, credited, "3");
        unquantified = stocked("2", {}); //                  2      (no quantity) 2
        itemLine(sentInvoice, unquantified, nullptr);
        split = stocked("4", { "1.5", "2.5" }); //            4 + 1  4      1
        stockUp(split, "1");
        save();
    }

    MOEntry *sent(MOEntryType *type)
    {
        MOEntry *entry = document(type);
        entry->setSentDate(day(2025, 3, 1));
        return entry;
    }

    // An item with this stock booked and lines of the sent invoice selling these quantities.
    MOItem *stocked(const char *booked, std::initializer_list<const char *> sold)
    {
        MOItem *item = catalogueItem("10");
        item->setTitle(QStringLiteral("Item %1").arg(++made));
        stockUp(item, booked);
        for (const char *quantity : sold)
            itemLine(sentInvoice, item, quantity);
        return item;
    }

    // Unsaved: stock booked, a draft sent, a line's quantities changed or moved, a booking deleted, a type's
    // stock rule changed, new items and lines.
    void changeWithoutSaving()
    {
        stockUp(even, "1");
        draftInvoice->setSentDate(day(2025, 4, 1));
        left->lineItems().front()->setQuantity1(dec("6"));
        context->deleteObject(twofold->stocks().front());
        secondUnused->lineItems().front()->setUsesSecondQuantity(true);
        estimateType->setStockModifier(-1);
        MOItem *added = stocked("2", { "3" });
        itemLine(sentInvoice, bare, "1");
        estimateLine->setItem(added);
        context->processPendingChanges();
    }

    int made = 0;
    MOEntry *sentInvoice = nullptr;
    MOEntry *draftInvoice = nullptr;
    MOEntry *sentEstimate = nullptr;
    MOEntry *sentCredit = nullptr;
    MOItem *left = nullptr;
    MOItem *even = nullptr;
    MOItem *bare = nullptr;
    MOItem *twofold = nullptr;
    MOItem *drafted = nullptr;
    MOItem *estimated = nullptr;
    MOItem *secondUnused = nullptr;
    MOItem *credited = nullptr;
    MOItem *unquantified = nullptr;
    MOItem *split = nullptr;
    MOLineItem *draftLine = nullptr;
    MOLineItem *estimateLine = nullptr;
};

// Every filter and order on the stock left, against memory.
QStringList mismatches(ManagedObjectContext &context)
{
    QStringList found;
    const char *formats[] = {
        "sumOfAvailableItemsInStock > 0",
        "sumOfAvailableItemsInStock <= 0",
        "sumOfAvailableItemsInStock == 0",
        "sumOfAvailableItemsInStock != 1",
        "sumOfAvailableItemsInStock < 0.5",
        "sumOfAvailableItemsInStock >= -1",
        "sumOfAvailableItemsInStock > 0 AND title BEGINSWITH 'Item'",
        "ANY lineItems.soldQuantity > 1",
    };
    for (const char *format : formats) {
        FetchRequest request(QStringLiteral("Item"), Predicate::parse(QString::fromLatin1(format)));
        for (const bool ascending : { true, false }) {
            request.sortDescriptors = { SortDescriptor(QStringLiteral("sumOfAvailableItemsInStock"), ascending) };
            for (const int limit : { 0, 3 }) {
                request.fetchLimit = limit;
                if (const QString difference = QueryDifferential::mismatch(context, request); !difference.isEmpty())
                    found << difference;
            }
        }
    }
    return found;
}

// Each item's kept figure as a fresh context reads it from the store, against what the item computes
// there; an unknown figure is a mismatch unless allowed.
QStringList keptMismatches(const std::shared_ptr<PersistentStoreCoordinator> &coordinator, bool unknownAllowed = false)
{
    ManagedObjectContext fresh;
    fresh.setPersistentStoreCoordinator(coordinator);
    QStringList found;
    for (ManagedObject *object : fresh.executeFetchRequest(FetchRequest(QStringLiteral("Item")))) {
        const auto *item = dynamic_cast<const MOItem *>(object);
        if (!item)
            return { QStringLiteral("not an item") };
        const std::optional<Decimal> kept = item->keptStockLeft();
        const Decimal computed = item->sumOfAvailableItemsInStock();
        if (kept ? *kept != computed : !unknownAllowed)
            found << QStringLiteral("%1: kept %2, computed %3")
                         .arg(item->title(), kept ? kept->toString() : QStringLiteral("unknown"), computed.toString());
    }
    return found;
}

qsizetype unknownFigures(ManagedObjectContext &context)
{
    return context.countForFetchRequest(
        FetchRequest(QStringLiteral("Item"), Predicate::parse(QStringLiteral("keptStockLeft == nil"))));
}

} // namespace

TEST_F(StockQuantitiesTest, KeptStockLeft_IsWhatTheItemComputes_AfterEveryKindOfChange)
{
    EXPECT_EQ(keptMismatches(coordinator), QStringList()) << "the first save";
    MOItem *removed = stocked("9", { "1" });
    save();
    struct Case
    {
        const char *change;
        std::function<void()> make;
        bool unknownAllowed = false;
    };
    const Case cases[] = {
        { "stock booked", [&] { stockUp(bare, "4"); } },
        { "a booking's quantity changed", [&] { left->stocks().front()->setQuantity(dec("8")); } },
        { "a booking moved to another item", [&] { split->stocks().front()->setItem(even); } },
        { "a booking deleted", [&] { context->deleteObject(twofold->stocks().front()); } },
        { "a line added to a sent invoice", [&] { itemLine(sentInvoice, bare, "1.5"); } },
        { "a line's quantity changed", [&] { left->lineItems().front()->setQuantity1(dec("2.75")); } },
        { "a line's second quantity used", [&] { secondUnused->lineItems().front()->setUsesSecondQuantity(true); } },
        { "a line's second quantity changed", [&] { twofold->lineItems().front()->setQuantity2(dec("3")); } },
        { "a line moved to another item", [&] { even->lineItems().front()->setItem(credited); } },
        { "a line moved to a draft", [&] {
              MOLineItem *moved = split->lineItems().front();
              sentInvoice->removeFromLineItems(moved);
              draftInvoice->addToLineItems(moved);
          } },
        { "a line deleted", [&] { context->deleteObject(unquantified->lineItems().front()); } },
        { "a draft sent", [&] { draftInvoice->setSentDate(day(2025, 4, 1)); } },
        { "a sent invoice no longer sent", [&] { sentInvoice->setSentDate(QDateTime()); } },
        { "a document's type changed", [&] { sentEstimate->setEntryType(invoiceType); } },
        { "a document deleted", [&] { context->deleteObject(sentEstimate); } },
        { "an item deleted", [&] { context->deleteObject(removed); } },
        { "a new item with stock and a sale", [&] {
              MOItem *added = stocked("6", {});
              itemLine(draftInvoice, added, "2");
          } },
        { "a type's stock rule changed, with stock booked", [&] {
              creditNoteType->setStockModifier(-1);
              stockUp(credited, "2");
          },
          true },
    };
    for (const Case &step : cases) {
        step.make();
        save();
        EXPECT_EQ(keptMismatches(coordinator, step.unknownAllowed), QStringList()) << step.change;
        const QStringList found = mismatches(*context);
        EXPECT_TRUE(found.isEmpty()) << step.change << ":\n" << found.join(u'\n').toStdString();
    }
    // What a change could not keep is computed when the store next opens.
    Error error;
    ASSERT_TRUE(INKeptStock::computeMissing(*context, {}, &error)) << error.toString().toStdString();
    EXPECT_EQ(unknownFigures(*context), 0);
    EXPECT_EQ(keptMismatches(coordinator), QStringList()) << "computed after the type's change";
}

TEST_F(StockQuantitiesTest, KeptStockLeft_FollowsUndoAndRedo)
{
    UndoManager *undo = context->undoManager();
    ASSERT_TRUE(undo);
    undo->setGroupsByEvent(false);
    undo->removeAllActions();
    undo->beginUndoGrouping();
    stockUp(left, "10");
    itemLine(sentInvoice, even, "4");
    draftInvoice->setSentDate(day(2025, 5, 1));
    undo->endUndoGrouping();
    save();
    EXPECT_EQ(*left->keptStockLeft(), dec("13"));
    EXPECT_EQ(keptMismatches(coordinator), QStringList()) << "done";
    undo->undo();
    save();
    EXPECT_EQ(*left->keptStockLeft(), dec("3"));
    EXPECT_EQ(keptMismatches(coordinator), QStringList()) << "undone";
    undo->redo();
    save();
    EXPECT_EQ(keptMismatches(coordinator), QStringList()) << "redone";
}

// A store written before figures were kept lacks their column: it opens as it is (no migration), gets the
// column, and the figures are computed once, with progress; the filters answer as before meanwhile.
TEST_F(StockQuantitiesTest, KeptStockLeft_OfAnOlderFile_IsComputedOnceWhenItOpens)
{
    const QVariantMap hashes = model()->entityVersionHashes();
    context.reset();
    coordinator.reset();
    sqlite3 *db = nullptr;
    ASSERT_EQ(openOutsideConnection(path(QStringLiteral("Ambrel.db")), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "ALTER TABLE \"Item\" DROP COLUMN \"keptStockLeft\"", nullptr, nullptr, nullptr), SQLITE_OK)
        << sqlite3_errmsg(db);
    sqlite3_close(db);

    open();
    EXPECT_EQ(coordinator->metadata().value(QStringLiteral("EntityVersionHashes")).toMap(), hashes)
        << "the figure is no change of the model";
    EXPECT_EQ(unknownFigures(*context), context->countForFetchRequest(FetchRequest(QStringLiteral("Item"))));
    EXPECT_GT(unknownFigures(*context), 0);
    const QStringList found = mismatches(*context);
    EXPECT_TRUE(found.isEmpty()) << "unknown figures:\n" << found.join(u'\n').toStdString();

    QList<double> told;
    Error error;
    ASSERT_TRUE(INKeptStock::computeMissing(*context, [&told](double done) { told.append(done); }, &error))
        << error.toString().toStdString();
    EXPECT_EQ(unknownFigures(*context), 0);
    EXPECT_EQ(keptMismatches(coordinator), QStringList());
    ASSERT_FALSE(told.isEmpty());
    EXPECT_EQ(told.last(), 1.0);
    told.clear();
    ASSERT_TRUE(INKeptStock::computeMissing(*context, [&told](double done) { told.append(done); }, &error));
    EXPECT_TRUE(told.isEmpty()) << "nothing left to compute";
}

// A build that does not keep the figures changes stock in the file and leaves them as they were: the next
// open finds the file changed by someone else since this build's last commit and computes them again. A
// file only this build wrote keeps them; an older build still reads it.
TEST_F(StockQuantitiesTest, KeptStockLeft_AfterAnOlderBuildChangedStock_IsComputedAgainWhenItOpens)
{
    open();
    EXPECT_EQ(unknownFigures(*context), 0) << "only this build wrote the file";
    const qsizetype items = context->countForFetchRequest(FetchRequest(QStringLiteral("Item")));
    context.reset();
    coordinator.reset();
    // As an older build books more stock of "Item 1" (3 left) and takes one booking of "Item 2" away.
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open(path(QStringLiteral("Ambrel.db")).toUtf8().constData(), &db), SQLITE_OK);
    for (const char *change : { "UPDATE \"Stock\" SET \"quantity\" = '50' WHERE \"item\" = (SELECT \"_pk\" FROM \"Item\" "
                                "WHERE \"title\" = 'Item 1')",
                                "DELETE FROM \"Stock\" WHERE \"item\" = (SELECT \"_pk\" FROM \"Item\" WHERE \"title\" = "
                                "'Item 2')" })
        EXPECT_EQ(sqlite3_exec(db, change, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);

    open();
    EXPECT_EQ(unknownFigures(*context), items);
    const QStringList found = mismatches(*context);
    EXPECT_TRUE(found.isEmpty()) << "unknown figures:\n" << found.join(u'\n').toStdString();
    Error error;
    ASSERT_TRUE(INKeptStock::computeMissing(*context, {}, &error)) << error.toString().toStdString();
    EXPECT_EQ(keptMismatches(coordinator), QStringList());
    const QList<ManagedObject *> first = context->executeFetchRequest(
        FetchRequest(QStringLiteral("Item"), Predicate::parse(QStringLiteral("title == 'Item 1'"))));
    ASSERT_EQ(first.size(), 1);
    const std::optional<Decimal> kept = dynamic_cast<MOItem *>(first.front())->keptStockLeft();
    ASSERT_TRUE(kept);
    EXPECT_EQ(*kept, dec("48"));
    open();
    EXPECT_EQ(unknownFigures(*context), 0) << "computed once";
}

// Many items in one save are figured together, as each one alone.
TEST_F(StockQuantitiesTest, StockLeftOfManyItems_IsEachItemsOwn)
{
    changeWithoutSaving();
    QList<MOItem *> items;
    for (ManagedObject *object : context->executeFetchRequest(FetchRequest(QStringLiteral("Item"))))
        items.append(dynamic_cast<MOItem *>(object));
    QHash<const MOItem *, Decimal> left;
    Error error;
    ASSERT_TRUE(StockQuantities::stockLeftOfItems(*context, items, &left, &error)) << error.toString().toStdString();
    ASSERT_EQ(left.size(), items.size());
    for (const MOItem *item : std::as_const(items))
        EXPECT_EQ(left.value(item), item->sumOfAvailableItemsInStock()) << item->title().toStdString();
}

TEST_F(StockQuantitiesTest, StockLeft_IsWhatMemoryComputes)
{
    const std::pair<MOItem *, const char *> cases[] = {
        { left, "3" },
        { even, "0" },
        { bare, "0" },
        { twofold, "-1" },
        { drafted, "1" },
        { estimated, "1" },
        { secondUnused, "0.25" },
        { credited, "-1" },
        { unquantified, "2" },
        { split, "1" },
    };
    for (const auto &[item, expected] : cases)
        EXPECT_EQ(item->sumOfAvailableItemsInStock(), dec(expected)) << item->title().toStdString();
    EXPECT_EQ(StockQuantities::soldQuantity(*twofold->lineItems().front()), dec("4"));
    EXPECT_EQ(StockQuantities::soldQuantity(*draftLine), Decimal());
}

// What a line sold, as memory figures it, is what the terms the store sums in SQL say of it: its first
// quantity where it sold in one, times the second where in two, nothing otherwise; for every line of the
// fixture and for lines it lacks (no document, a document of no type, a type whose stock rule is unset, a
// second quantity used but unset).
TEST_F(StockQuantitiesTest, SoldQuantity_OfEveryLine_IsWhatItsStoredTermsSay)
{
    itemLine(sentInvoice, left, "1")->setEntry(nullptr);
    MOEntry *untyped = sent(invoiceType);
    untyped->setEntryType(nullptr);
    itemLine(untyped, left, "2");
    MOEntryType *unruled = insert<MOEntryType>();
    unruled->setValueForKey(QVariant(), QStringLiteral("stockModifier"));
    itemLine(sent(unruled), left, "3");
    itemLine(sentInvoice, left, "4")->setUsesSecondQuantity(true);
    MOLineItem *twice = itemLine(sentInvoice, left, "1.5");
    twice->setUsesSecondQuantity(true);
    twice->setQuantity2(dec("3"));
    context->processPendingChanges();

    const PredicatePtr inOne = Predicate::parse(StockQuantities::kSoldLines + StockQuantities::kOneQuantity);
    const PredicatePtr inTwo = Predicate::parse(StockQuantities::kSoldLines + StockQuantities::kTwoQuantities);
    int selling = 0;
    for (ManagedObject *object : context->executeFetchRequest(FetchRequest(QStringLiteral("LineItem")))) {
        const auto *line = dynamic_cast<const MOLineItem *>(object);
        ASSERT_TRUE(line);
        const auto *coded = static_cast<const KeyValueCoding *>(line);
        const Decimal expected = inOne->evaluate(coded) ? *line->quantity1()
            : inTwo->evaluate(coded)                    ? *line->quantity1() * *line->quantity2()
                                                        : Decimal();
        EXPECT_EQ(StockQuantities::soldQuantity(*line), expected)
            << (line->entry() ? line->entry()->nr().toStdString() : "no document") << " "
            << line->quantity1().value_or(Decimal()).toString().toStdString();
        selling += expected != Decimal() ? 1 : 0;
    }
    EXPECT_GE(selling, 6);
}

TEST_F(StockQuantitiesTest, FiltersAndOrderByStockLeft_GiveWhatMemoryGives_SavedOrNot)
{
    const auto agree = [this](const char *when) {
        const QStringList found = mismatches(*context);
        EXPECT_TRUE(found.isEmpty()) << when << ":\n" << found.join(u'\n').toStdString();
    };
    agree("saved");
    changeWithoutSaving();
    agree("with unsaved changes");
    save();
    agree("the changes saved");
}

TEST_F(StockQuantitiesTest, FiltersAndOrderByStockLeft_RunInSql)
{
    const EntityDescription *itemEntity = model()->entity(QStringLiteral("Item"));
    ASSERT_TRUE(itemEntity);
    QueryPlanner::Classes classes;
    classes.objectKey = [](const QVariant &) { return std::nullopt; };
    classes.readsStoredValue = [](const EntityDescription &, const QString &) { return true; };
    classes.computedKeyValue = [](const EntityDescription &concrete, const QString &key) {
        return ObjectClassRegistry::valueEquivalentForEntity(concrete, key);
    };
    for (const char *format : { "sumOfAvailableItemsInStock > 0", "sumOfAvailableItemsInStock <= 0" }) {
        QueryPlanner planner(*itemEntity, itemEntity->concreteEntities(), classes);
        const QueryPlan plan
            = planner.plan(FetchRequest(QStringLiteral("Item"), Predicate::parse(QString::fromLatin1(format)),
                                        { SortDescriptor(QStringLiteral("sumOfAvailableItemsInStock")) }));
        EXPECT_FALSE(plan.residual) << format;
        EXPECT_TRUE(plan.sortedInSql) << format;
        EXPECT_FALSE(plan.orderBy.isEmpty()) << format;
    }
}
