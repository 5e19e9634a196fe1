#include "Workbench/Documents/DocumentsTestSupport.h"

#include "Logging/LGLog.h"
#include "Logging/RecordingLogger.h"
#include "Model/Controllers/INEntryController.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOStock.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/Predicates/Predicate.h"
#include "Platform/Predicates/SortDescriptor.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "Workbench/Content/BackgroundFilterFetch.h"

#include <QTest>

#include <functional>
#include <utility>
#include <memory>

namespace {

// Saved invoices sent 40 days ago: O1..O6 overdue, P1..P3 paid in full, N1 not due for ten days, C1 past
// due but cancelled by the credit note CN.
class BackgroundFilterFetchTest : public DocumentsTest
{
protected:
    void SetUp() override
    {
        DocumentsTest::SetUp();
        LGLog::addLogger(m_log);
        for (const char *subject : { "O4", "O2", "O6", "O1", "O5", "O3" })
            sent(subject, -10);
        for (const char *subject : { "P2", "P1", "P3" })
            payInFull(sent(subject, -10));
        sent("N1", 10);
        // C1 is overdue, but cancelled by a credit note of its whole amount, which is not due yet.
        MOEntry *creditNote = INEntryController(*context).createDefaultEntryWithTypeName(QStringLiteral("CreditNote"));
        MOLineItem *line = INEntryLineItemController(*context).insertDefaultLineItemWithType(MOLineItem::kItem, 0, creditNote);
        line->setQuantity1(Decimal(1));
        line->setPrice(Decimal(100));
        creditNote->setSubject(QStringLiteral("CN"));
        creditNote->setSentDate(QDateTime(QDate::currentDate().addDays(-40), QTime(9, 0)));
        dueIn(creditNote, 10);
        sent("C1", -10)->addDestinationEntry(creditNote);
        Error error;
        ASSERT_TRUE(context->save(&error)) << error.toString().toStdString();
        settle();
    }
    void TearDown() override
    {
        LGLog::removeLogger(m_log);
        DocumentsTest::TearDown();
    }

    // An invoice of 100 sent 40 days ago, due `dueInDays` from today.
    MOEntry *sent(const char *subject, int dueInDays)
    {
        MOEntry *entry = makeInvoice({ { QStringLiteral("Work"), QStringLiteral("1"), QStringLiteral("100") } });
        entry->setSubject(QString::fromLatin1(subject));
        entry->setSentDate(QDateTime(QDate::currentDate().addDays(-40), QTime(9, 0)));
        dueIn(entry, dueInDays);
        return entry;
    }
    static void dueIn(MOEntry *entry, int days) { entry->setDueDate(QDateTime(QDate::currentDate().addDays(days), QTime(9, 0))); }
    MOPayment *payInFull(MOEntry *entry)
    {
        auto *payment = insert<MOPayment>();
        payment->setAmount(entry->gross());
        payment->setCurrency(entry->currency());
        payment->setPaymentDate(QDateTime::currentDateTime());
        payment->setEntry(entry);
        return payment;
    }
    // A booking of `quantity` into stock of the item.
    MOStock *book(MOItem *item, int quantity)
    {
        auto *stock = insert<MOStock>();
        stock->setQuantity(Decimal(quantity));
        stock->setItem(item);
        return stock;
    }
    MOEntry *named(const char *subject)
    {
        FetchRequest request(QString::fromLatin1(MOEntry::kEntityName),
                             Predicate::parse(QStringLiteral("subject == %@"), { QString::fromLatin1(subject) }));
        const QList<ManagedObject *> found = context->executeFetchRequest(request);
        return found.size() == 1 ? static_cast<MOEntry *>(found.first()) : nullptr;
    }
    static QStringList subjects(const QList<ManagedObject *> &objects)
    {
        QStringList listed;
        for (ManagedObject *object : objects)
            listed.append(static_cast<MOEntry *>(object)->subject());
        return listed;
    }
    // A list of `entity` in the order of `order`, filtered by `filter` in the background right after
    // `change` and shown once the answer is in; `fetchedHere`: the lists the log says were fetched here
    // meanwhile.
    std::unique_ptr<ArrayController> filteredInBackground(const char *entity, const char *order,
                                                           const std::function<void()> &change,
                                                           const PredicatePtr &filter, qsizetype *fetchedHere)
    {
        auto list = std::make_unique<ArrayController>();
        Error error;
        EXPECT_TRUE(list->setFetch(context, QString::fromLatin1(entity), {}, &error)) << error.toString().toStdString();
        list->setSortDescriptors({ SortDescriptor(QString::fromLatin1(order)) });
        BackgroundFilterFetch fetch(*list);
        change();
        context->processPendingChanges();
        const qsizetype loggedBefore = fetchedHereLogged().size();
        EXPECT_TRUE(fetch.start(filter, {}, BackgroundFilterFetch::When::Always));
        EXPECT_TRUE(QTest::qWaitFor([&fetch] { return !fetch.isFetching(); }, 20000));
        *fetchedHere = fetchedHereLogged().size() - loggedBefore;
        return list;
    }
    QStringList fetchedHereLogged() const { return m_log->textsHolding(QStringLiteral("fetched here")); }

    std::shared_ptr<RecordingLogger> m_log = std::make_shared<RecordingLogger>();
};

} // namespace

// A filter read in the background while edits wait for their save: the read sees the store alone, and the
// window's unsaved changes are placed into its rows as a change is placed, so the list is the window's own
// fetch for every kind of change, in the list's order, and the read's answer is taken: a document deleted
// too, whose links are cut until the save (what they reached is told by them as saved). A change that
// reaches every row's kept figures (a type's balance kind) has the list fetched here, and says so.
TEST_F(BackgroundFilterFetchTest, FilterReadWithUnsavedChanges_ListsWhatTheWindowFetches_TheChangesPlaced)
{
    const struct {
        const char *name;
        std::function<void()> change;
        qsizetype overdue;
        bool fetchedHere;
    } cases[] = {
        { "nothing unsaved", [] {}, 6, false },
        { "a due date moved ahead: O2 leaves", [&] { dueIn(named("O2"), 5); }, 5, false },
        { "a due date passed: N1 comes", [&] { dueIn(named("N1"), -1); }, 7, false },
        { "a subject edited: O1 moves to the end", [&] { named("O1")->setSubject(QStringLiteral("Z")); }, 6, false },
        { "a new payment in full: O3 leaves", [&] { payInFull(named("O3")); }, 5, false },
        { "a payment deleted: P1 comes",
          [&] { context->deleteObject(named("P1")->payments().first()); }, 7, false },
        { "a new overdue invoice comes first", [&] { sent("A", -3); }, 7, false },
        { "an overdue invoice deleted: O4 leaves", [&] { context->deleteObject(named("O4")); }, 5, false },
        { "a credit note deleted: C1 comes", [&] { context->deleteObject(named("CN")); }, 7, false },
        { "a credited invoice deleted", [&] { context->deleteObject(named("C1")); }, 6, false },
        { "the invoices' balance kind changed: fetched here",
          [&] { MOEntryType::entryTypeForTypeName(QStringLiteral("Invoice"), *context)->setBalanceType(0); }, 0, true },
    };
    const PredicatePtr overdue = Predicate::parse(QStringLiteral("paymentStatus like 'overdue'"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qsizetype fetchedHere = 0;
        const std::unique_ptr<ArrayController> list
            = filteredInBackground(MOEntry::kEntityName, "subject", c.change, overdue, &fetchedHere);
        QList<ManagedObject *> listed;
        for (const QVariant &row : list->arrangedObjects())
            listed.append(ManagedObject::fromVariant(row));
        const QStringList here = subjects(context->executeFetchRequest(list->fetchRequestWithFilter(overdue)));
        EXPECT_EQ(subjects(listed), here);
        EXPECT_EQ(listed.size(), c.overdue) << subjects(listed).join(QStringLiteral(", ")).toStdString();
        EXPECT_EQ(fetchedHere, c.fetchedHere ? 1 : 0);
        EXPECT_EQ(context->hasChanges(), std::string(c.name) != "nothing unsaved");

        // The list follows the next edit as it follows any.
        if (!listed.isEmpty()) {
            dueIn(static_cast<MOEntry *>(listed.first()), 30);
            context->processPendingChanges();
            EXPECT_EQ(list->arrangedObjects().size(), c.overdue - 1);
        }
        context->rollback();
        settle();
    }
}

// The items' stock read in the background while edits wait for their save: the rows whose kept stock the
// changes move (a booking, a line of a sent invoice, both as saved and as they are) are judged here, the
// others by the stock their rows keep, so "In Stock" is the window's own fetch, taken from the read. A
// change that moves every item's stock (a type's stock modifier) has the list fetched here.
TEST_F(BackgroundFilterFetchTest, ItemsFilterReadWithUnsavedChanges_ListsWhatTheWindowFetches)
{
    QHash<QString, MOItem *> items;
    QHash<QString, MOStock *> bookings;
    for (const auto &[title, quantity] : { std::pair { "Awl", 5 }, std::pair { "Brush", 2 }, std::pair { "Chisel", 0 } }) {
        auto *item = insert<MOItem>();
        item->setTitle(QString::fromLatin1(title));
        items.insert(item->title(), item);
        if (quantity > 0)
            bookings.insert(item->title(), book(item, quantity));
    }
    // One awl sold on a sent invoice.
    MOLineItem *sold = named("O1")->lineItems().first();
    sold->setItem(items.value(QStringLiteral("Awl")));
    Error error;
    ASSERT_TRUE(context->save(&error)) << error.toString().toStdString();
    settle();

    const struct {
        const char *name;
        std::function<void()> change;
        QStringList inStock;
        bool fetchedHere;
    } cases[] = {
        { "nothing unsaved", [] {}, { "Awl", "Brush" }, false },
        { "a subject edited", [&] { named("O2")->setSubject(QStringLiteral("Z")); }, { "Awl", "Brush" }, false },
        { "a booking of chisels", [&] { book(items.value(QStringLiteral("Chisel")), 3); }, { "Awl", "Brush", "Chisel" }, false },
        { "the brushes' booking deleted", [&] { context->deleteObject(bookings.value(QStringLiteral("Brush"))); }, { "Awl" }, false },
        { "every awl sold", [&] { sold->setQuantity1(Decimal(5)); }, { "Brush" }, false },
        { "the sold line moved to two brushes",
          [&] {
              sold->setItem(items.value(QStringLiteral("Brush")));
              sold->setQuantity1(Decimal(2));
          },
          { "Awl" }, false },
        { "the invoice of the awl deleted", [&] { context->deleteObject(named("O1")); }, { "Awl", "Brush" }, false },
        { "the invoices' stock modifier changed: fetched here",
          [&] { MOEntryType::entryTypeForTypeName(QStringLiteral("Invoice"), *context)->setStockModifier(0); },
          { "Awl", "Brush" }, true },
    };
    const PredicatePtr inStock = Predicate::parse(QStringLiteral("sumOfAvailableItemsInStock > 0"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        qsizetype fetchedHere = 0;
        const std::unique_ptr<ArrayController> list
            = filteredInBackground(MOItem::kEntityName, "title", c.change, inStock, &fetchedHere);
        QStringList listed;
        for (const QVariant &row : list->arrangedObjects())
            listed.append(static_cast<MOItem *>(ManagedObject::fromVariant(row))->title());
        QStringList here;
        for (ManagedObject *object : context->executeFetchRequest(list->fetchRequestWithFilter(inStock)))
            here.append(static_cast<MOItem *>(object)->title());
        EXPECT_EQ(listed, here);
        EXPECT_EQ(listed, c.inStock);
        EXPECT_EQ(fetchedHere, c.fetchedHere ? 1 : 0);
        context->rollback();
        settle();
    }
}
