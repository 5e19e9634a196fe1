// An item's stock left, as the inventory filters and sorts it, is figured by the store in SQL exactly as
// memory computes it: booked stock less what sent documents that take goods out sold, a line counting its
// first quantity, times the second where it uses one; saved or not.
#include "Model/Controllers/OperationsFixture.h"

#include "Model/Quantities/StockQuantities.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/QueryDifferential.h"
#include "Platform/ObjectStore/QueryPlanner.h"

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

} // namespace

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
