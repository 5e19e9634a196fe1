// The predicates the application ships (sidebar nodes and filters, smart collections' defaults, the
// document operations' and look-ups' formats) give the same objects in SQL as in memory, on a database
// with pending changes; the status keys of documents run in SQL.
#include "Model/Controllers/OperationsFixture.h"

#include "Additions/DateFunctions.h"
#include "Model/Entities/MOAttribute.h"
#include "Model/Entities/MOProject.h"
#include "Model/Entities/MOSmartCollection.h"
#include "Platform/ObjectStore/QueryDifferential.h"

namespace {

// Fixture that fills a database with documents in many states, saves it, and then leaves further
// edits unsaved. Every query therefore meets objects whose state in memory differs from what the
// store holds.
class ShippedPredicatesTest : public OperationsTest
{
protected:
    // Registering the predicate functions here puts it ahead of every parse of the FUNCTION(now(),
    // ...) formats in the test below.
    void SetUp() override
    {
        OperationsTest::SetUp();
        DateAdditions::registerPredicateFunctions();
        // Every date below is an offset from this one instant, so a document's place in the day,
        // month and year ranges is fixed for the whole test.
        const QDateTime now = QDateTime::currentDateTime();
        reminderType = entryType(QStringLiteral("Reminder"));
        // Makes a document of the given type dated daysAgo days before now, with one item line, so
        // each document has an amount that the payments below are set against.
        auto dated = [&](MOEntryType *type, int daysAgo) {
            MOEntry *entry = document(type);
            entry->setEntryDate(now.addDays(-daysAgo));
            line(entry, MOLineItem::kItem, "2", "50");
            return entry;
        };
        // Sent 40 days ago and due 10 days ago with nothing paid when saved; the pending payment
        // of 20 changes its status only in memory.
        overdue = dated(invoiceType, 40);
        overdue->setSentDate(now.addDays(-40));
        overdue->setDueDate(now.addDays(-10));
        // Dated over a year ago and paid at save time; it is deleted among the pending changes, so
        // a store query must not return the row that is still saved.
        paid = dated(invoiceType, 400);
        paid->setSentDate(now.addDays(-400));
        paid->setDueDate(now.addDays(-380));
        payment(paid, "100");
        // Due in 20 days with 30 paid, the case for the 'partial' status in the payment-status
        // rows.
        partial = dated(invoiceType, 1);
        partial->setSentDate(now.addDays(-1));
        partial->setDueDate(now.addDays(20));
        payment(partial, "30");
        // No sent date when saved; the pending changes finalise it, so it is a draft in the store
        // but not in memory.
        draft = dated(invoiceType, 0);
        // Status 1 on the estimate type, so "status == 1 and entryType == %@" matches it and
        // "status == 0" does not.
        estimate = dated(estimateType, 35);
        estimate->setStatus(1);
        // A third entry type, so queries on entryType meet a document that is neither an invoice
        // nor an estimate.
        reminder = dated(reminderType, 3);
        reminder->setSentDate(now.addDays(-3));
        // Monthly with period 1 and dated 800 days ago, for the recurringMode/recurringPeriod row
        // and the upcomingInstantiationDate range.
        recurring = dated(invoiceType, 800);
        recurring->setRecurringMode(QStringLiteral("monthly"));
        recurring->setRecurringPeriod(1);
        // A credit note sent two days ago and due yesterday, for the rows that filter on
        // balanceType or on a due date before midnight.
        credit = dated(creditNoteType, 2);
        credit->setSentDate(now.addDays(-2));
        credit->setDueDate(now.addDays(-1));

        // One supplier that is also a company, plus the fixture's client flagged as a client, so
        // each Client flag row has a match and the other flags meet non-matching objects.
        supplier = insert<MOClient>();
        supplier->setIsSupplier(true);
        supplier->setIsCompany(true);
        client->setIsClient(true);
        // A stocked item used on a line of the overdue invoice gives "sumOfAvailableItemsInStock >
        // 0", "price > 0" and the LineItem "item = %@" row an object to find.
        item = catalogueItem("12");
        stockUp(item, "5");
        itemLine(overdue, item, "2");
        // One active and one inactive project, so both isActive rows return something.
        auto *project = insert<MOProject>();
        project->setIsActive(true);
        insert<MOProject>()->setIsActive(false);
        // Matches the SmartCollection row with targetEntityName "Entry" and showsInSidebar YES.
        auto *collection = insert<MOSmartCollection>();
        collection->setTargetEntityName(QStringLiteral("Entry"));
        collection->setShowsInSidebar(true);
        // The name begins with "@", so this attribute is found by "name like '@counter'" and left
        // out by "not name beginswith %@" with "@" as its argument.
        auto *attribute = insert<MOAttribute>();
        attribute->setContext(QStringLiteral("Client"));
        attribute->setName(QStringLiteral("@counter"));
        attribute->setVisible(true);
        // Everything above is in the store from here on; the edits below differ from it only in
        // memory.
        save();

        // Pending: a draft finalised, a paid invoice deleted, a new draft, the estimate type renamed (every
        // estimate's isEstimate changes through the relationship), the overdue invoice paid.
        draft->setSentDate(now);
        // Deleting the paid invoice without saving leaves its saved row in the store while memory
        // no longer has the object.
        context->deleteObject(paid);
        // A draft that exists only in memory, with no saved row at all.
        dated(invoiceType, 5);
        estimateType->setTypeName(QStringLiteral("Quote"));
        payment(overdue, "20");
        // Processes the edits above in the context before any test fetches.
        context->processPendingChanges();
    }

    // Objects made in SetUp, kept so the tests can pass them as predicate arguments; paid points
    // to an object deleted but not saved.
    MOEntryType *reminderType = nullptr;
    MOEntry *overdue = nullptr;
    MOEntry *paid = nullptr;
    MOEntry *partial = nullptr;
    MOEntry *draft = nullptr;
    MOEntry *estimate = nullptr;
    MOEntry *reminder = nullptr;
    MOEntry *recurring = nullptr;
    MOEntry *credit = nullptr;
    MOClient *supplier = nullptr;
    MOItem *item = nullptr;
};

} // namespace

// Each row is parsed with its arguments and fetched twice, once with no sort or limit and once
// sorted and limited, and QueryDifferential::mismatch must report nothing both times.
TEST_F(ShippedPredicatesTest, EveryShippedPredicate_GivesWhatMemoryGives)
{
    const QDateTime now = QDateTime::currentDateTime();
    // The bounds passed to "between %@": 1 January of the current year Y and 1 January of Y+1.
    const QVariantList thisYear { DateAdditions::dateWithYearMonthDay(now.date().year(), 1, 1),
                                  DateAdditions::dateWithYearMonthDay(now.date().year() + 1, 1, 1) };
    // One row per shipped format: the entity to fetch, the format with %@ placeholders, and the
    // arguments that fill them in order.
    const struct
    {
        const char *entity;
        const char *format;
        QVariantList arguments;
    } cases[] = {
        { "Entry", "isDraft == YES && entryType.isAttachable == NO", {} },
        { "Entry", "recurringMode != nil and entryDate != nil && recurringPeriod != nil", {} },
        { "Entry", "entryType.isAttachable == YES", {} },
        { "Entry", "isEstimate == YES", {} },
        { "Entry", "status == 0 and entryType == %@", { estimateType->toVariant() } },
        { "Entry", "status == 1 and entryType == %@", { estimateType->toVariant() } },
        { "Entry", "paymentStatus in {'overdue', 'open', 'partial'}", {} },
        { "Entry", "paymentStatus like 'overdue'", {} },
        { "Entry", "paymentStatus like 'paid'", {} },
        { "Entry", "entryDate between FUNCTION(now(),'rangeForCurrentDay')", {} },
        { "Entry", "entryDate between FUNCTION(now(),'rangeForPreviousDay')", {} },
        { "Entry", "entryDate between FUNCTION(now(),'rangeForCurrentMonth')", {} },
        { "Entry", "entryDate between FUNCTION(now(),'rangeForPreviousMonth')", {} },
        { "Entry", "entryDate between FUNCTION(now(),'rangeForCurrentYear')", {} },
        { "Entry", "entryDate between FUNCTION(now(),'rangeForPreviousYear')", {} },
        { "Entry", "sentDate != nil and entryDate between %@", { QVariant(thisYear) } },
        { "Entry", "sentDate != nil and entryDate != nil", {} },
        { "Entry", "entryType == %@", { invoiceType->toVariant() } },
        { "Entry", "entryType == %@ and counterValue != nil", { invoiceType->toVariant() } },
        { "Entry", "entryType == %@ and sentDate != nil && dueDate < %@ ",
          { invoiceType->toVariant(), DateAdditions::midnight(now) } },
        { "Entry", "isSent == YES and entryType.balanceType != %@", { 0 } },
        { "Entry", "isLocked == NO OR isRecurring == YES", {} },
        { "Entry", "client == %@", { client->toVariant() } },
        { "Entry", "%@ in destinationEntries and (entryType.isAttachable == nil or entryType.isAttachable == NO)",
          { overdue->toVariant() } },
        { "Entry", "upcomingInstantiationDate between %@", { QVariant(thisYear) } },
        { "EntryType", "isAttachable == NO AND showsInSidebar == YES", {} },
        { "EntryType", "isAttachable == YES", {} },
        { "Client", "isClient == YES", {} },
        { "Client", "isSupplier == YES", {} },
        { "Client", "isCompany == YES", {} },
        { "Client", "paymentStatus like 'overdue'", {} },
        { "Client", "paymentStatus in {'overdue', 'open', 'partial'}", {} },
        { "Client", "paymentStatus like 'paid'", {} },
        { "Client", "ANY entries.paymentStatus in {'overdue', 'open', 'partial'} AND paymentStatus in {'overdue', 'open', 'partial'}", {} },
        { "Client", "ANY entries.paymentStatus like 'overdue' AND paymentStatus like 'overdue'", {} },
        { "Client", "ANY entries.paymentStatus like 'paid' AND paymentStatus like 'paid'", {} },
        { "Client", "ANY entries.paymentStatus == 'partial'", {} },
        { "Client", "ALL entries.paymentStatus == 'paid'", {} },
        { "Client", "company CONTAINS[cd] 'a' OR ANY contacts.lastName CONTAINS[cd] 'a' OR ANY addresses.city CONTAINS[cd] 'a'", {} },
        { "Client", "nativeOpenBalance > 0", {} },
        { "Item", "sumOfAvailableItemsInStock > 0", {} },
        { "Item", "price > 0", {} },
        { "Project", "isActive == YES", {} },
        { "Project", "isActive == NO", {} },
        { "Layout", "scope like %@", { QStringLiteral("Entry") } },
        { "Layout", "scope in %@", { QVariantList { QStringLiteral("Entry"), QStringLiteral("Attachment") } } },
        { "SmartCollection", "targetEntityName like %@ and showsInSidebar == YES", { QStringLiteral("Entry") } },
        { "Attribute", "visible == YES and context like %@ and not name beginswith %@",
          { QStringLiteral("Client"), QStringLiteral("@") } },
        { "Attribute", "context like 'Client' and name like '@counter'", {} },
        { "Payment", "paymentDate BETWEEN FUNCTION(now(), \"rangeForCurrentMonth\")", {} },
        { "LineItem", "type != 'AdditionalCost'", {} },
        { "LineItem", "quantity != nil and item = %@", { item->toVariant() } },
    };
    // Each row is independent; a mismatch is reported with its format and the loop goes on to the
    // next row.
    for (const auto &test : cases) {
        Error error;
        const PredicatePtr predicate = Predicate::parse(QString::fromUtf8(test.format), test.arguments, &error);
        // ASSERT ends the test at the first format that does not parse, and shows the parser's
        // error.
        ASSERT_TRUE(predicate) << test.format << ": " << error.toString().toStdString();
        FetchRequest request(QString::fromLatin1(test.entity), predicate);
        // First pass: no sort and no limit, so the whole matching set must agree.
        EXPECT_TRUE(QueryDifferential::mismatch(*context, request).isEmpty()) << test.format;
        // Second pass: sorted by uniqueID with ascending false and cut to 2 objects, so the store
        // and memory must also agree on which objects come first under the limit.
        request.sortDescriptors = { SortDescriptor(QStringLiteral("uniqueID"), false) };
        request.fetchLimit = 2;
        const QString difference = QueryDifferential::mismatch(*context, request);
        EXPECT_TRUE(difference.isEmpty()) << difference.toStdString();
    }
}

TEST_F(ShippedPredicatesTest, StatusKeysOfDocuments_RunInSql)
{
    // The sidebar's drafts: what the store counts agrees with memory and needs no object in between.
    const FetchRequest drafts(QStringLiteral("Entry"),
                              Predicate::parse(QStringLiteral("isDraft == YES && entryType.isAttachable == NO")));
    // The estimate, the recurring invoice and the new draft; the draft finalised since is not one.
    EXPECT_EQ(context->executeFetchRequest(drafts).size(), 3);
    // Each format compares one status key of Entry with a constant; the store must get a predicate
    // for it and that predicate must be exact.
    for (const char *format : { "isSent == YES", "isDraft == NO", "isLocked != YES", "isEstimate == 1", "isRecurring == 0" }) {
        // A default-constructed entry in no context, used only to ask how a comparison translates
        // to the store.
        const MOEntry prototype;
        // dynamic_pointer_cast gives null when the parse is not a comparison, and the ASSERT then
        // stops the test.
        const auto comparison = std::dynamic_pointer_cast<const ComparisonPredicate>(Predicate::parse(QString::fromLatin1(format)));
        ASSERT_TRUE(comparison) << format;
        const ManagedObject::QueryEquivalent equivalent = prototype.queryEquivalent(*comparison);
        EXPECT_TRUE(equivalent.predicate && equivalent.exact) << format;
    }
    const MOEntry prototype;
    const auto overdueStatus = std::dynamic_pointer_cast<const ComparisonPredicate>(
        Predicate::parse(QStringLiteral("paymentStatus == 'overdue'")));
    // Unlike the keys in the loop, paymentStatus gets a store predicate that is not exact.
    EXPECT_FALSE(prototype.queryEquivalent(*overdueStatus).exact);
    EXPECT_TRUE(prototype.queryEquivalent(*overdueStatus).predicate);
}
