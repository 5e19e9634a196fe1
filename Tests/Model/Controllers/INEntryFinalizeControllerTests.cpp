/*
 * Tests the controller that finalises documents and unlocks them again. Before finalising, the
 * prognosis checks layout, client, lines and stock. Finalising dates and numbers a document, books
 * stock for types that move goods, and posts a status notification. Unlocking reverses the dates
 * and the bookings but keeps the number. The helpers use a fixed sent time and a later "now" one
 * hour apart. That lets each assertion tell which of the two a field took: the sent date, and by
 * default the due date, take the first; stock bookings take the second.
 */
#include "Model/Controllers/OperationsFixture.h"

#include "Model/Controllers/INEntryFinalizeController.h"
#include "Platform/Core/Assert.h"
#include "Platform/Foundation/NotificationCenter.h"

namespace {

using Inventory = INEntryFinalizeController::Inventory;
using Numbering = INEntryFinalizeController::Numbering;

class INEntryFinalizeControllerTest : public OperationsTest
{
protected:
    INEntryFinalizeController::Prognosis prognosis(MOEntry *entry, Inventory inventory = Inventory::Check,
                                                   Error *error = nullptr)
    {
        // A null error pointer means the caller asks for the verdict only.
        return INEntryFinalizeController(*context).prognoseFinalizeEntry(entry, inventory, error);
    }

    void finalize(MOEntry *entry, Numbering numbering = Numbering::KeepNumber, const QDateTime &dueDate = {})
    {
        INEntryFinalizeController(*context).finalizeEntry(entry, sent, day(2024, 3, 1), dueDate, Inventory::Check,
                                                          numbering, now);
    }

    const QDateTime sent = day(2024, 3, 4, 9);
    const QDateTime now = day(2024, 3, 4, 10);
};

// Each refusal is reported only once the one before it is mended, with its own text and the
// application's error domain.
TEST_F(INEntryFinalizeControllerTest, Prognosis_RefusesInOrderWithTheFirstFailingTest)
{
    MOEntry *entry = insert<MOEntry>();
    entry->setEntryType(invoiceType);
    // The steps follow the check order: layout, then client, then at least one line. Each mend
    // lets the next refusal appear. A note line is enough to count as a line.
    const std::pair<const char *, std::function<void()>> steps[] = {
        { "Can not process entry without a layout. Please assign a layout", [&] { entry->setLayout(layout); } },
        { "No client assigned. Please assign a client.", [&] { entry->setClient(client); } },
        { "No items added. Please add at least one line item.",
          [&] { line(entry, MOLineItem::kNote, nullptr, nullptr); } },
    };
    for (const auto &[message, mend] : steps) {
        Error error;
        EXPECT_EQ(prognosis(entry, Inventory::Check, &error), INEntryFinalizeController::CannotFinalize);
        EXPECT_EQ(error.localizedDescription(), QString::fromLatin1(message));
        EXPECT_EQ(error.domain(), Error::kAppDomain);
        // Every refusal shares code 1000, so only the message tells them apart.
        EXPECT_EQ(error.code(), 1000);
        EXPECT_EQ(prognosis(entry), INEntryFinalizeController::CannotFinalize) << "no error asked for";
        mend();
    }
    Error untouched;
    // After a successful prognosis the error stays null, and the prognosis sends nothing.
    EXPECT_EQ(prognosis(entry, Inventory::Check, &untouched), INEntryFinalizeController::CanFinalize);
    EXPECT_TRUE(untouched.isNull());
    EXPECT_FALSE(entry->isSent());
}

TEST_F(INEntryFinalizeControllerTest, Prognosis_AttachableDocumentNeedsNoLines)
{
    // The Reminder type passes with only a layout set, without any lines.
    MOEntry *reminder = document(builtIn("Reminder"));
    reminder->setLayout(layout);
    EXPECT_EQ(prognosis(reminder), INEntryFinalizeController::CanFinalize);
}

// Two lines of one item asking 3 and 4 with 6 in stock: short for a type that takes goods out, unless the
// inventory is ignored; fine for a type that leaves the stock alone. Unpriced lines take goods out too.
TEST_F(INEntryFinalizeControllerTest, Prognosis_StockIsShortOnlyWhereTheTypeTakesGoodsOut)
{
    struct Case
    {
        const char *type;
        const char *inStock;
        const char *price;
        Inventory inventory;
        INEntryFinalizeController::Prognosis expected;
    };
    const Case cases[] = {
        { "Invoice", "6", "10", Inventory::Check, INEntryFinalizeController::ShortOfStock },
        { "Invoice", "6", nullptr, Inventory::Check, INEntryFinalizeController::ShortOfStock },
        { "Invoice", "6", "10", Inventory::Ignore, INEntryFinalizeController::CanFinalize },
        { "Invoice", "7", "10", Inventory::Check, INEntryFinalizeController::CanFinalize },
        { "Estimate", "6", "10", Inventory::Check, INEntryFinalizeController::CanFinalize },
        { "CreditNote", "0", "10", Inventory::Check, INEntryFinalizeController::CanFinalize },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " with " + c.inStock + (c.price ? " priced" : " unpriced"));
        MOItem *item = catalogueItem("10");
        stockUp(item, c.inStock);
        MOEntry *entry = document(builtIn(c.type));
        entry->setLayout(layout);
        // Both lines ask for the same item, 3 + 4 = 7 against 6 in stock, so it is short. With 7
        // in stock it passes. The zero-quantity line of an unstocked item takes nothing out.
        itemLine(entry, item, "3", c.price);
        itemLine(entry, item, "4", c.price);
        itemLine(entry, catalogueItem("5"), "0");
        Error error;
        EXPECT_EQ(prognosis(entry, c.inventory, &error), c.expected);
        // Short stock is a verdict of its own and not a refusal, so no error is filled in.
        EXPECT_TRUE(error.isNull()) << "short stock makes no error";
    }
}

// A sent document's lines already count as sold: asking again must not count them a second time.
TEST_F(INEntryFinalizeControllerTest, Prognosis_OfAFinalisedDocumentDoesNotCountItsOwnLinesTwice)
{
    MOEntryType *dispatch = MOEntryType::insertEntryType(*context, true);
    // A modifier of -1 makes this type take goods out of stock.
    dispatch->setStockModifier(-1);
    MOItem *item = catalogueItem("10");
    stockUp(item, "5");
    MOEntry *entry = document(dispatch);
    entry->setLayout(layout);
    itemLine(entry, item, "5");
    finalize(entry);
    // The first finalising books the 5 and leaves nothing available.
    EXPECT_EQ(item->sumOfAvailableItemsInStock(), Decimal(0));

    // The entry's own booked lines are left out of the check, so it still passes with 0 available
    // and can be finalised again. One more line, of 1, then finds the stock short.
    EXPECT_EQ(prognosis(entry), INEntryFinalizeController::CanFinalize);
    EXPECT_NO_THROW(finalize(entry));
    itemLine(entry, item, "1");
    EXPECT_EQ(prognosis(entry), INEntryFinalizeController::ShortOfStock);
}

TEST_F(INEntryFinalizeControllerTest, Finalize_DatesNumbersAndDuesOnTheSentDate)
{
    MOEntry *entry = finalizable(invoiceType);
    finalize(entry);

    EXPECT_EQ(entry->sentDate(), sent);
    EXPECT_EQ(entry->entryDate(), day(2024, 3, 1));
    EXPECT_EQ(entry->dueDate(), sent);
    // The default format yields four digits, so counter 1 gives "0001" and the type counter moves
    // to 2.
    EXPECT_EQ(entry->nr(), QStringLiteral("0001"));
    EXPECT_EQ(invoiceType->counter(), 2);
    EXPECT_TRUE(entry->isLocked());

    MOEntry *second = finalizable(invoiceType);
    second->setEntryDate(day(2024, 2, 1));
    INEntryFinalizeController(*context).finalizeEntry(second, sent, QDateTime(), day(2024, 4, 1), Inventory::Check,
                                                      Numbering::KeepNumber, now);
    EXPECT_EQ(second->entryDate(), day(2024, 2, 1)) << "without a date given the document keeps its own";
    EXPECT_EQ(second->dueDate(), day(2024, 4, 1));
    EXPECT_EQ(second->nr(), QStringLiteral("0002"));
    save();
}

TEST_F(INEntryFinalizeControllerTest, Finalize_RefusesWhatTheCallerShouldHaveAskedFirst)
{
    MOEntry *entry = finalizable(invoiceType);
    finalize(entry);
    EXPECT_EQ(raisedBy([&] { finalize(entry); }), QStringLiteral("Entry is already finalized"));

    MOEntry *withoutLayout = finalizable(invoiceType);
    withoutLayout->setLayout(nullptr);
    // Prognosis refusals surface with a "Prognose: " prefix before the refusal text.
    EXPECT_EQ(raisedBy([&] { finalize(withoutLayout); }),
              QStringLiteral("Prognose: Can not process entry without a layout. Please assign a layout"));

    MOEntry *shortOfStock = finalizable(builtIn("Invoice"));
    itemLine(shortOfStock, catalogueItem("10"), "1");
    // Short stock has no text, so only the prefix remains, and the document is not sent.
    EXPECT_EQ(raisedBy([&] { finalize(shortOfStock); }), QStringLiteral("Prognose: "));
    EXPECT_FALSE(shortOfStock->isSent());

    MOEntry *undated = finalizable(invoiceType);
    INEntryFinalizeController controller(*context);
    // A missing sent date fails an assertion. So does a missing entry date when the document has
    // no date of its own.
    EXPECT_THROW(
        controller.finalizeEntry(undated, QDateTime(), day(2024, 3, 1), {}, Inventory::Check, Numbering::KeepNumber),
        AssertionFailure);
    EXPECT_THROW(controller.finalizeEntry(undated, sent, QDateTime(), {}, Inventory::Check, Numbering::KeepNumber),
                 AssertionFailure);
}

// A number already on the document stays unless overridden; numbering again after unlocking reuses the
// document's counters, so the type's counter does not move.
TEST_F(INEntryFinalizeControllerTest, Numbering_IsKeptUnlessOverridden)
{
    MOEntry *edited = finalizable(invoiceType);
    edited->setNr(QStringLiteral("R-17"));
    finalize(edited);
    // A number already on the document is kept, and the type counter stays at 1.
    EXPECT_EQ(edited->nr(), QStringLiteral("R-17"));
    EXPECT_EQ(invoiceType->counter(), 1);

    MOEntry *overridden = finalizable(invoiceType);
    overridden->setNr(QStringLiteral("R-18"));
    finalize(overridden, Numbering::OverrideNumber);
    // Overriding numbers from the type counter: "0001", with the counter moving to 2.
    EXPECT_EQ(overridden->nr(), QStringLiteral("0001"));
    EXPECT_EQ(invoiceType->counter(), 2);

    INEntryFinalizeController(*context).unlockEntry(overridden);
    invoiceType->setNumberFormat(QStringLiteral("<t>INV-<counter_3>counter</counter_3></t>"));
    finalize(overridden, Numbering::OverrideNumber);
    // After unlocking, the document's own counter value 1 is formatted with the new format as
    // "INV-001". The type counter stays at 2.
    EXPECT_EQ(overridden->nr(), QStringLiteral("INV-001"));
    EXPECT_EQ(invoiceType->counter(), 2);
}

TEST_F(INEntryFinalizeControllerTest, Unlock_ClearsSentAndDueDateAndKeepsNumberAndDate)
{
    MOEntry *entry = finalizable(invoiceType);
    finalize(entry);
    INEntryFinalizeController(*context).unlockEntry(entry);

    EXPECT_FALSE(entry->sentDate().isValid());
    // Unlocking clears the sent and due dates but keeps number, counter value and entry date, and
    // the entry becomes a draft.
    EXPECT_FALSE(entry->dueDate().isValid());
    EXPECT_EQ(entry->nr(), QStringLiteral("0001"));
    EXPECT_EQ(entry->counterValue(), 1);
    EXPECT_EQ(entry->entryDate(), day(2024, 3, 1));
    EXPECT_TRUE(entry->isDraft());
}

// A credit note brings goods back: one booking per line with an item and a quantity above 0, priced or
// not; unlocking takes them away again, also from the saved store.
TEST_F(INEntryFinalizeControllerTest, Finalize_BooksStockAndUnlockRemovesIt)
{
    MOItem *item = catalogueItem("10");
    MOEntry *entry = document(creditNoteType);
    // A modifier of +1 makes the credit note bring goods back.
    creditNoteType->setStockModifier(1);
    entry->setLayout(layout);
    MOLineItem *booked = itemLine(entry, item, "2");
    MOLineItem *unpriced = itemLine(entry, item, "3", nullptr);
    itemLine(entry, item, "0");
    itemLine(entry, item, "-1");
    line(entry, MOLineItem::kItem, "5", "10");
    finalize(entry);

    ASSERT_EQ(countOf("Stock"), 2);
    for (MOLineItem *lineItem : { booked, unpriced }) {
        MOStock *stock = lineItem->stock();
        ASSERT_NE(stock, nullptr);
        EXPECT_EQ(stock->item(), item);
        EXPECT_EQ(stock->quantity(), lineItem->quantity1());
        EXPECT_EQ(stock->currencyCode(), QStringLiteral("EUR"));
        EXPECT_EQ(stock->supplier(), client);
        // Bookings are dated "now", not with the sent date.
        EXPECT_EQ(stock->date(), now);
    }
    EXPECT_EQ(item->sumOfStock(), Decimal(5));
    save();

    INEntryFinalizeController(*context).unlockEntry(entry);
    save();
    // Reopening shows that removing the bookings reached the saved store and not just the context.
    open();
    EXPECT_EQ(countOf("Stock"), 0);
}

// An attachable document may be finalised again; its lines are booked anew, never twice. Unlocking removes
// what the lines booked even after the type stopped bringing goods in.
TEST_F(INEntryFinalizeControllerTest, StockBookings_AreNeverDoubledNorOrphaned)
{
    MOEntryType *goodsIn = MOEntryType::insertEntryType(*context, true);
    goodsIn->setStockModifier(1);
    MOItem *item = catalogueItem("10");
    MOEntry *entry = document(goodsIn);
    entry->setLayout(layout);
    itemLine(entry, item, "2");
    itemLine(entry, item, "3");

    finalize(entry);
    // Finalising again replaces the bookings instead of adding to them: still 2 bookings, summing
    // 5 and not 10.
    finalize(entry);
    EXPECT_EQ(countOf("Stock"), 2);
    EXPECT_EQ(item->sumOfStock(), Decimal(5));

    INEntryFinalizeController(*context).addStocksToEntry(entry, now);
    EXPECT_EQ(countOf("Stock"), 2) << "booking again replaces the bookings";

    // With the modifier at 0, unlocking still removes the bookings the lines carry.
    goodsIn->setStockModifier(0);
    INEntryFinalizeController(*context).unlockEntry(entry);
    EXPECT_EQ(countOf("Stock"), 0);
    EXPECT_EQ(item->sumOfStock(), Decimal(0));
}

// The notification goes out once per finalising and unlocking, with the document as object; every item
// on the lines announces its sold quantity once, however many lines it is on.
TEST_F(INEntryFinalizeControllerTest, StatusNotification_IsPostedWithTheSoldQuantitiesAnnounced)
{
    MOEntry *entry = finalizable(builtIn("Invoice"));
    MOItem *twice = catalogueItem("10");
    MOItem *once = catalogueItem("20");
    stockUp(twice, "10");
    stockUp(once, "10");
    itemLine(entry, twice, "1");
    itemLine(entry, twice, "2");
    itemLine(entry, once, "1");
    MOEntry *other = finalizable(invoiceType);
    QList<void *> posted;
    // A null object means notifications from any sender are recorded, so the document's own
    // pointer is what gets checked.
    auto observation = NotificationCenter::defaultCenter().observe(
        QStringLiteral("INEntryDidChangeSentStatusNotification"), nullptr,
        [&](const Notification &notification) { posted.append(notification.object); });

    INEntryFinalizeController controller(*context);
    KeyChangeCounter twiceCounter(twice, { QStringLiteral("sumOfSoldItems") });
    KeyChangeCounter onceCounter(once, { QStringLiteral("sumOfSoldItems") });
    // The "twice" item sits on two lines but announces its change once.
    controller.notifyStatusChangeForEntry(entry);
    EXPECT_EQ(posted, QList<void *>({ entry }));
    EXPECT_EQ(twiceCounter.count("sumOfSoldItems"), 1);
    EXPECT_EQ(onceCounter.count("sumOfSoldItems"), 1);

    posted.clear();
    finalize(entry);
    controller.unlockEntry(entry);
    finalize(other);
    // Finalising and unlocking post one notification each, and the other document's finalising
    // adds a third.
    EXPECT_EQ(posted, QList<void *>({ entry, entry, other }));
    // After unlocking, the item's sold sum no longer counts the document's lines.
    EXPECT_EQ(twice->sumOfSoldItems(), Decimal(0));
}

} // namespace
