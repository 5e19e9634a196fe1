/*
 * Tests the MOEntry logic that depends on payments, linked documents, dates and document types:
 * payment status and overdue checks against a given time, balances between invoices and credit
 * notes, payment direction, terms and conditions of payment, file names, deletion rules, status
 * and icons, built-in type names, and token texts resolved from the document. The fixture adds
 * documentOf, which makes a document of one 19 % taxed line with its entry date, and optionally
 * its sent date, set on one fixed day. Tests that change the calendar time zone reset it at their
 * end, since it is global state.
 */
#include "Model/DocumentFixture.h"

#include "Additions/DateAdditions.h"
#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOPaymentCondition.h"
#include "Model/Entities/MOPaymentType.h"
#include "Model/Parameters/ContextParameters.h"
#include "Platform/Foundation/DecimalFormatter.h"

namespace {

// A fixed "now", two weeks after the day documentOf dates its documents, so results do not depend
// on when the tests run.
const QDateTime kNow(QDate(2024, 6, 15), QTime(12, 0));

// Builds a date at a whole hour in the default time zone; the hour defaults to midnight.
QDateTime day(int year, int month, int dayOfMonth, int hour = 0)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(hour, 0));
}

} // namespace

class MOEntryBalancesTest : public DocumentTest
{
protected:
    void SetUp() override
    {
        DocumentTest::SetUp();
        // One 19 % item group shared by every document this fixture makes.
        standard = itemGroupTaxedBy({ { 0, "19" } });
    }

    // A document of the type whose lines come to `net` (taxed at 19 %).
    MOEntry *documentOf(MOEntryType *type, const char *net, bool sent = true)
    {
        // A net of 100 gives a gross of 119. An unsent document keeps an empty sent date and so
        // stays a draft.
        MOEntry *entry = document(type);
        line(entry, MOLineItem::kItem, "1", net, standard);
        entry->setEntryDate(day(2024, 6, 1));
        if (sent)
            entry->setSentDate(day(2024, 6, 1));
        return entry;
    }

    MOItemGroup *standard = nullptr;
};

TEST_F(MOEntryBalancesTest, PaymentStatus_TestsInItsOrder)
{
    // Document name, type, whether sent, amount paid against the gross of 119, due date and
    // expected status.
    struct Case
    {
        const char *name;
        MOEntryType *type;
        bool sent;
        const char *paid; // of a gross of 119
        QDateTime due;
        const char *status;
    } const cases[] = {
        { "overdue, nothing paid", invoiceType, true, nullptr, day(2024, 6, 1), "overdue" },
        { "paid although overdue", invoiceType, true, "119", day(2024, 6, 1), "paid" },
        { "overpaid", invoiceType, true, "200", {}, "paid" },
        { "partly paid, not yet due", invoiceType, true, "50", day(2024, 7, 1), "partial" },
        { "partly paid and overdue", invoiceType, true, "50", day(2024, 6, 14), "overdue" },
        { "nothing paid, not due", invoiceType, true, nullptr, day(2024, 7, 1), "open" },
        { "due earlier today is not overdue", invoiceType, true, nullptr, day(2024, 6, 15, 8), "open" },
        { "no due date", invoiceType, true, nullptr, {}, "open" },
        { "a draft", invoiceType, false, nullptr, day(2024, 6, 1), "" },
        { "an estimate", estimateType, true, nullptr, day(2024, 6, 1), "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MOEntry *entry = documentOf(c.type, "100", c.sent);
        entry->setDueDate(c.due);
        if (c.paid)
            payment(entry, c.paid);
        EXPECT_EQ(entry->paymentStatus(kNow), QString::fromLatin1(c.status));
    }
}

// Overdue means due before midnight at the start of today in the calendar's time zone, whatever
// zone "now" is given in.
TEST_F(MOEntryBalancesTest, Overdue_FromMidnightOfTodayInTheCalendarsZone)
{
    const QTimeZone berlin("Europe/Berlin");
    DateAdditions::setCalendarTimeZone(berlin);
    // Builds a Berlin wall-clock time in the same month as the 25-hour day.
    auto at = [&](int d, int h, int m, int s = 0) { return QDateTime(QDate(2024, 10, d), QTime(h, m, s), berlin); };
    // 27 October 2024 has 25 hours in Berlin: the clocks go back at 03:00.
    const QDateTime lateOnTheLongDay = at(27, 23, 30);
    const QDateTime justAfterMidnight = at(28, 0, 0, 30);
    struct Case
    {
        const char *name;
        QDateTime now;
        QDateTime due;
        const char *status;
    } const cases[] = {
        { "a moment before midnight", lateOnTheLongDay, at(27, 0, 0).addMSecs(-1), "overdue" },
        { "at midnight", lateOnTheLongDay, at(27, 0, 0), "open" },
        { "24 hours before, on the long day", lateOnTheLongDay, lateOnTheLongDay.addSecs(-24 * 3600), "open" },
        { "yesterday evening", justAfterMidnight, at(27, 23, 59), "overdue" },
        { "a second ago, today", justAfterMidnight, justAfterMidnight.addSecs(-1), "open" },
        { "three days ago", justAfterMidnight, justAfterMidnight.addDays(-3), "overdue" },
        { "now", justAfterMidnight, justAfterMidnight, "open" },
        { "in an hour", justAfterMidnight, justAfterMidnight.addSecs(3600), "open" },
        { "no now", QDateTime(), at(1, 0, 0), "open" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MOEntry *entry = documentOf(invoiceType, "100");
        entry->setDueDate(c.due);
        EXPECT_EQ(entry->paymentStatus(c.now), QString::fromLatin1(c.status));
        // The same instant given in UTC must give the same answer, so the check converts into the
        // calendar's zone before finding midnight.
        EXPECT_EQ(entry->paymentStatus(c.now.toUTC()), QString::fromLatin1(c.status)) << "now in UTC";
    }
    // Restores the default calendar zone so later tests are not affected.
    DateAdditions::setCalendarTimeZone(QTimeZone());
}

// Gross 357 less the credit note's 119 leaves 238 owed on the invoice. The credit note's own
// balance is clamped at zero, so it shows as paid; an invoice outweighed by a larger credit note
// keeps its negative balance of 119 − 357.
TEST_F(MOEntryBalancesTest, CreditNote_BalanceNeverGoesBelowZero)
{
    MOEntry *invoice = documentOf(invoiceType, "300");
    MOEntry *credit = documentOf(creditNoteType, "100");
    invoice->addDestinationEntry(credit);
    EXPECT_EQ(invoice->balanceEntries(), QList<MOEntry *> { credit });
    EXPECT_EQ(credit->balanceEntries(), QList<MOEntry *> { invoice });
    EXPECT_EQ(invoice->totalBalance(), dec("238")) << "357 less the credit note's 119";
    EXPECT_EQ(credit->totalBalance(), Decimal()) << "119 less 357 is not owed back";
    EXPECT_EQ(credit->paymentStatus(kNow), QStringLiteral("paid"));

    MOEntry *smallInvoice = documentOf(invoiceType, "100");
    MOEntry *bigCredit = documentOf(creditNoteType, "300");
    smallInvoice->addDestinationEntry(bigCredit);
    EXPECT_EQ(smallInvoice->totalBalance(), dec("-238")) << "an invoice keeps its negative balance";
}

// Only sent documents of the opposite kind balance an invoice: a draft credit note, an estimate
// and another invoice are all ignored, so the balance equals the open balance. Once the credit
// note is sent it counts, and with no payments recorded the single reference comes from it.
TEST_F(MOEntryBalancesTest, BalanceEntries_AreSentDocumentsOfTheOppositeKind)
{
    MOEntry *invoice = documentOf(invoiceType, "300");
    MOEntry *draftCredit = documentOf(creditNoteType, "100", false);
    MOEntry *estimate = documentOf(estimateType, "100");
    MOEntry *otherInvoice = documentOf(invoiceType, "100");
    invoice->addDestinationEntry(draftCredit);
    invoice->addDestinationEntry(estimate);
    invoice->addDestinationEntry(otherInvoice);
    EXPECT_TRUE(invoice->balanceEntries().isEmpty());
    EXPECT_EQ(invoice->totalBalance(), invoice->openBalance());
    EXPECT_TRUE(estimate->balanceEntries().isEmpty());
    draftCredit->setSentDate(day(2024, 6, 2));
    EXPECT_EQ(invoice->balanceEntries(), QList<MOEntry *> { draftCredit });
    EXPECT_EQ(invoice->paymentsWithReferences().size(), 1);
}

// payment takes an optional outgoing flag: on an invoice incoming counts positive and outgoing
// negative, 50 + 5 − 20 = 35 paid and 119 − 35 = 84 open. On a credit note an outgoing payment
// counts as paid: 119 − 40 = 79 open.
TEST_F(MOEntryBalancesTest, Payments_SignedByDirectionAndDocumentKind)
{
    MOEntry *invoice = documentOf(invoiceType, "100");
    payment(invoice, "50");
    payment(invoice, "20", true);
    payment(invoice, "5");
    EXPECT_EQ(invoice->incomingPayments().size(), 2);
    EXPECT_EQ(invoice->outgoingPayments().size(), 1);
    EXPECT_EQ(invoice->totalPaid(), dec("35"));
    EXPECT_EQ(invoice->openBalance(), dec("84"));

    MOEntry *credit = documentOf(creditNoteType, "100");
    payment(credit, "40", true);
    EXPECT_EQ(credit->totalPaid(), dec("40")) << "a credit note is paid out";
    EXPECT_EQ(credit->openBalance(), dec("79"));
    EXPECT_EQ(credit->valueForKey(QStringLiteral("openBalance")).value<Decimal>(), dec("79"));
}

// Only payments dated strictly before the document date count: 30 in and 10 out leave 20, so 119 −
// 20 = 99. The latest payment date ignores the undated payment.
TEST_F(MOEntryBalancesTest, DueBalance_CountsPaymentsBeforeTheDocumentDate)
{
    MOEntry *invoice = documentOf(invoiceType, "100");
    payment(invoice, "30", false, day(2024, 5, 20));
    payment(invoice, "10", true, day(2024, 5, 21));
    payment(invoice, "50", false, day(2024, 6, 1)); // on the date: not before
    payment(invoice, "7"); // undated
    EXPECT_EQ(invoice->dueBalance(), dec("99"));
    EXPECT_EQ(invoice->paymentsBeforeDate(day(2024, 6, 1)).size(), 2);
    EXPECT_EQ(invoice->latestPaymentDate(), day(2024, 6, 1));

    MOEntry *credit = documentOf(creditNoteType, "100");
    payment(credit, "30", true, day(2024, 5, 20));
    // A credit note's outgoing 30 before its date leaves 119 − 30 = 89.
    EXPECT_EQ(credit->dueBalance(), dec("89"));
    invoice->setEntryDate(QDateTime());
    EXPECT_EQ(invoice->dueBalance(), dec("119")) << "without a document date nothing was paid before it";
}

// The credit note starts as a draft and does not count; with no cost prices the invoice's margin
// equals its net of 300.
TEST_F(MOEntryBalancesTest, LinkedDocuments_ReachTheCachedMarginAndTheBalance)
{
    MOEntry *invoice = documentOf(invoiceType, "300");
    MOEntry *credit = documentOf(creditNoteType, "100", false);
    invoice->addDestinationEntry(credit);
    EXPECT_EQ(invoice->totalMargin(), dec("300"));
    KeyChangeCounter counter(
        invoice, { QStringLiteral("totalMargin"), QStringLiteral("totalBalance"), QStringLiteral("paymentStatus") });

    // Sending the credit note subtracts its net from the margin (300 − 100) and its gross from the
    // balance (357 − 119), and must notify both keys on the invoice.
    credit->setSentDate(day(2024, 6, 2));
    EXPECT_GE(counter.count("totalMargin"), 1) << "sending the credit note makes it count";
    EXPECT_GE(counter.count("totalBalance"), 1);
    EXPECT_EQ(invoice->totalMargin(), dec("200"));
    EXPECT_EQ(invoice->totalBalance(), dec("238"));

    const QHash<QString, int> before = counter.counts;
    // Changing a line of the linked credit note must reach the invoice: margin 300 − 50 = 250,
    // balance 357 − 59.5 = 297.5.
    credit->lineItems().first()->setPrice(dec("50"));
    EXPECT_GT(counter.count("totalMargin"), before.value(QStringLiteral("totalMargin")));
    EXPECT_GT(counter.count("totalBalance"), before.value(QStringLiteral("totalBalance")));
    EXPECT_GT(counter.count("paymentStatus"), before.value(QStringLiteral("paymentStatus")));
    EXPECT_EQ(invoice->totalMargin(), dec("250"));
    EXPECT_EQ(invoice->totalBalance(), dec("297.5"));

    // Once its 59.5 gross is paid out, the credit note no longer reduces the invoice's balance.
    payment(credit, "59.5", true);
    EXPECT_EQ(invoice->totalBalance(), dec("357")) << "the paid-out credit note no longer reduces what is owed";

    credit->setEntryType(estimateType);
    EXPECT_EQ(invoice->totalMargin(), dec("300")) << "its type decides whether it balances";
}

// The term counts calendar days between document and due date in the calendar's zone, so
// summer-time changes do not shift it and 23:00 to 01:00 the next day is one day. The same day, a
// due date before the document date, or either date missing gives no term rather than zero.
TEST_F(MOEntryBalancesTest, TermOfPayment_CountsCalendarDays)
{
    const QTimeZone berlin("Europe/Berlin");
    DateAdditions::setCalendarTimeZone(berlin);
    auto at = [&](int y, int m, int d, int h) { return QDateTime(QDate(y, m, d), QTime(h, 0), berlin); };
    struct Case
    {
        const char *name;
        QDateTime from;
        QDateTime to;
        std::optional<int> term;
    } const cases[] = {
        { "fourteen days", at(2024, 6, 1, 0), at(2024, 6, 15, 0), 14 },
        { "fourteen days into summer time", at(2024, 3, 25, 0), at(2024, 4, 8, 0), 14 },
        { "fourteen days out of summer time", at(2024, 10, 21, 0), at(2024, 11, 4, 0), 14 },
        { "late on one day, early the next", at(2024, 6, 1, 23), at(2024, 6, 2, 1), 1 },
        { "the same day", at(2024, 6, 1, 8), at(2024, 6, 1, 18), std::nullopt },
        { "due before the date", at(2024, 6, 10, 0), at(2024, 6, 1, 0), std::nullopt },
        { "no due date", at(2024, 6, 10, 0), {}, std::nullopt },
        { "no document date", {}, at(2024, 6, 10, 0), std::nullopt },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MOEntry *entry = document();
        entry->setEntryDate(c.from);
        entry->setDueDate(c.to);
        EXPECT_EQ(entry->termOfPayment(), c.term);
    }
    DateAdditions::setCalendarTimeZone(QTimeZone());
}

// Conditions are chosen by payment type and document type. The invoice type's payment type is
// preferred unless the document sets its own, and the condition's due days run from the entry
// date: 14 days for transfer, none for cash.
TEST_F(MOEntryBalancesTest, PaymentCondition_OfThePreferredPaymentTypeForTheDocumentType)
{
    auto *transfer = insert<MOPaymentType>();
    auto *cash = insert<MOPaymentType>();
    auto condition = [&](MOPaymentType *type, MOEntryType *entryType, int days, const char *text) {
        auto *made = insert<MOPaymentCondition>();
        made->setPaymentType(type);
        made->setEntryType(entryType);
        made->setDueDays(days);
        made->setConditionText(QString::fromLatin1(text));
        return made;
    };
    // A condition for another document type with the same payment type, which must not be picked
    // for an invoice.
    condition(transfer, estimateType, 30, "<t>Estimate</t>");
    MOPaymentCondition *invoiceTransfer = condition(transfer, invoiceType, 14, "<t>Pay <nr>Number</nr> in 14 days</t>");
    MOPaymentCondition *invoiceCash = condition(cash, invoiceType, 0, "<t>Cash</t>");
    invoiceType->setPaymentType(transfer);

    MOEntry *entry = documentOf(invoiceType, "100", false);
    entry->setNr(QStringLiteral("R-7"));
    EXPECT_EQ(entry->preferredPaymentType(), transfer) << "the document type's";
    EXPECT_EQ(entry->paymentCondition(), invoiceTransfer);
    EXPECT_EQ(entry->conditionDueDate(), day(2024, 6, 15));
    // The condition text's number token resolves to the document's number.
    EXPECT_EQ(entry->resolvedConditionText(), QStringLiteral("Pay R-7 in 14 days"));
    entry->setPaymentType(cash);
    EXPECT_EQ(entry->paymentCondition(), invoiceCash);
    EXPECT_EQ(entry->conditionDueDate(), day(2024, 6, 1));
}

// Without a number the name is "Draft-" with the given time. Slash, space and # each become an
// underscore, so "R/2024 #7" gives "R_2024__7".
TEST_F(MOEntryBalancesTest, PreferredFileName_FromTheFormatTheNumberOrTheDate)
{
    MOEntry *entry = document();
    EXPECT_EQ(entry->preferredFileName(kNow), QStringLiteral("Draft-2024-06-15_12-00-00.pdf"));
    entry->setNr(QStringLiteral("R/2024 #7"));
    EXPECT_EQ(entry->preferredFileName(kNow), QStringLiteral("R_2024__7.pdf"));

    struct Case
    {
        const char *format;
        const char *name;
    } const cases[] = {
        { "<t>Invoice <nr>Number</nr></t>", "Invoice_R_2024__7.pdf" },
        { "<t><nr>Number</nr>.PDF</t>", "R_2024__7.PDF" },
        { "<t> Offer? </t>", "_Offer__.pdf" },
        { "<t>\n</t>", "R_2024__7.pdf" },
        { "<t><missing>Nothing</missing></t>", "R_2024__7.pdf" },
        { "not a token string", "R_2024__7.pdf" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.format);
        ContextParameters::setParameterObjectValue(*context, QString::fromLatin1(c.format),
                                                   QStringLiteral("INFileNameFormat"));
        EXPECT_EQ(entry->preferredFileName(kNow), QString::fromLatin1(c.name));
    }
}

// Deletion is refused with a validation error while any payment is assigned, whether or not an
// error object is passed; removing the payment allows it again.
TEST_F(MOEntryBalancesTest, Deletion_IsRefusedWhilePaymentsAreAssigned)
{
    MOEntry *entry = documentOf(invoiceType, "100");
    EXPECT_TRUE(entry->canDelete(nullptr));
    MOPayment *paid = payment(entry, "10");
    Error error;
    EXPECT_FALSE(entry->canDelete(&error));
    EXPECT_FALSE(entry->canDelete(nullptr));
    EXPECT_EQ(error.domain(), QStringLiteral("MOValidationErrorDomain"));
    EXPECT_EQ(error.localizedDescription(),
              QStringLiteral("Please delete all assigned payments before deleting this entry"));
    entry->removeFromPayments(paid);
    EXPECT_TRUE(entry->canDelete(&error));
}

// An invoice is a draft until sent, and sending locks it and notifies each of the two keys once. A
// reminder is never a draft or locked, even with its sent date cleared. Recurrence needs a mode, a
// period and an entry date.
TEST_F(MOEntryBalancesTest, Status_FollowsSentDateTypeAndRecurrence)
{
    MOEntry *invoice = documentOf(invoiceType, "100", false);
    EXPECT_TRUE(invoice->isDraft());
    EXPECT_FALSE(invoice->isLocked());
    EXPECT_EQ(invoice->entryStatus(), QStringLiteral("draft"));
    KeyChangeCounter counter(invoice, { QStringLiteral("isLocked"), QStringLiteral("isSent") });
    invoice->setSentDate(day(2024, 6, 2));
    EXPECT_EQ(counter.count("isLocked"), 1);
    EXPECT_EQ(counter.count("isSent"), 1);
    EXPECT_TRUE(invoice->valueForKey(QStringLiteral("isLocked")).toBool());
    EXPECT_EQ(invoice->valueForKey(QStringLiteral("entryStatus")), QStringLiteral("sent"));
    EXPECT_TRUE(invoice->isDebit());
    EXPECT_FALSE(invoice->isCredit());

    MOEntry *reminder = documentOf(entryType(QStringLiteral("Reminder")), "10", true);
    EXPECT_FALSE(reminder->isDraft());
    EXPECT_FALSE(reminder->isLocked());
    reminder->setSentDate({});
    EXPECT_FALSE(reminder->isDraft());
    EXPECT_EQ(reminder->icon16(), QStringLiteral("attachment-16"));

    EXPECT_FALSE(invoice->isRecurring());
    invoice->setRecurringMode(QStringLiteral("weekly"));
    invoice->setRecurringPeriod(2);
    EXPECT_TRUE(invoice->isRecurring());
    EXPECT_EQ(invoice->icon(), QStringLiteral("entry_recurring"));
    invoice->setEntryDate({});
    EXPECT_FALSE(invoice->isRecurring());
}

// An estimate has no icon as a draft and shows its answer once sent, by status 1 or 2. An invoice
// shows open, partial, paid or overdue with matching label colours; due dates far in the future or
// past keep these results independent of the day the test runs.
TEST_F(MOEntryBalancesTest, StatusIcon_EstimatesByAnswerOthersByPaymentStatus)
{
    MOEntry *estimate = documentOf(estimateType, "100", false);
    EXPECT_TRUE(estimate->isEstimate());
    EXPECT_EQ(estimate->statusIcon(), QString());
    estimate->setSentDate(day(2024, 6, 2));
    EXPECT_EQ(estimate->statusIcon(), QStringLiteral("hourglass-16"));
    estimate->setStatus(1);
    EXPECT_EQ(estimate->statusIcon(), QStringLiteral("accepted-16"));
    estimate->setStatus(2);
    EXPECT_EQ(estimate->statusIcon(), QStringLiteral("declined-16"));

    MOEntry *invoice = documentOf(invoiceType, "100");
    invoice->setDueDate(day(2100, 1, 1));
    EXPECT_EQ(invoice->statusIcon(), QStringLiteral("hourglass-16"));
    EXPECT_EQ(invoice->labelColorIndex(), 2u);
    // 19 of 119 is a part payment; the next 100 brings the total to the full gross.
    payment(invoice, "19");
    EXPECT_EQ(invoice->statusIcon(), QStringLiteral("partial"));
    EXPECT_EQ(invoice->labelColorIndex(), 5u);
    payment(invoice, "100");
    EXPECT_EQ(invoice->statusIcon(), QStringLiteral("checked"));
    EXPECT_EQ(invoice->valueForKey(QStringLiteral("labelColorIndex")).toInt(), 4);
    invoice->setDueDate(day(2000, 1, 1));
    invoice->removeFromPayments(invoice->payments().first());
    invoice->removeFromPayments(invoice->payments().first());
    EXPECT_EQ(invoice->statusIcon(), QStringLiteral("overdue"));
}

// Type names are compared case-sensitively, so "invoice" is not built in. Invoice and credit note
// are the only balancing types, with opposite balance signs and stock modifiers.
TEST_F(MOEntryBalancesTest, BuiltInTypeNames_DecideTheRulesOfTheirTypes)
{
    struct Case
    {
        const char *name;
        bool builtIn;
        int balance;
        int stock;
        bool balancing;
        bool reminder;
    } const cases[] = {
        { "Invoice", true, 1, -1, true, false },           { "Estimate", true, 0, 0, false, false },
        { "DeliveryNote", true, 0, 0, false, false },      { "CreditNote", true, -1, 1, true, false },
        { "OrderConfirmation", true, 0, 0, false, false }, { "Reminder", true, 0, 0, false, true },
        { "invoice", false, 0, 0, false, false },          { "Offer", false, 0, 0, false, false },
    };
    for (const Case &c : cases) {
        const QString name = QString::fromLatin1(c.name);
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MOEntry::isBuiltInEntryTypeName(name), c.builtIn);
        EXPECT_EQ(MOEntry::balanceTypeForEntryTypeName(name), c.balance);
        EXPECT_EQ(MOEntry::stockModifierForEntryTypeName(name), c.stock);
        EXPECT_EQ(MOEntry::isBalancingEntryTypeName(name), c.balancing);
        EXPECT_EQ(MOEntry::isReminderEntryTypeName(name), c.reminder);
        EXPECT_EQ(MOEntry::isInvoiceEntryTypeName(name), name == QLatin1String("Invoice"));
        EXPECT_EQ(MOEntry::isOrderConfirmationEntryTypeName(name), name == QLatin1String("OrderConfirmation"));
    }
    EXPECT_EQ(MOEntry::builtInEntryTypeNames().first(), QStringLiteral("Invoice"));
    // Six built-in names, with the invoice first.
    EXPECT_EQ(MOEntry::builtInEntryTypeNames().size(), 6);
}

// Tokens resolve against the document: the type's label, its number, its gross formatted in its
// own currency, and a dotted path through the client.
TEST_F(MOEntryBalancesTest, ResolvedTexts_UseTheDocumentsValues)
{
    MOEntry *entry = documentOf(invoiceType, "100", false);
    entry->setNr(QStringLiteral("R-9"));
    entry->setSubject(QStringLiteral("<t><documentLabel>Label</documentLabel> <nr>Number</nr></t>"));
    entry->setHeader(QStringLiteral("<t>Total <grossAsCurrency>Gross</grossAsCurrency></t>"));
    entry->setFooter(QStringLiteral("<t><entry.client.company>Company</entry.client.company></t>"));
    client->setCompany(QStringLiteral("Acme"));
    EXPECT_EQ(entry->resolvedSubject(), QStringLiteral("Invoice R-9"));
    EXPECT_EQ(entry->resolvedHeader(), QStringLiteral("Total ") + entry->numberFormatter()->toString(dec("119")));
    EXPECT_EQ(entry->resolvedFooter(), QStringLiteral("Acme"));
    KeyChangeCounter counter(entry, { QStringLiteral("resolvedSubject") });
    // A new number must notify the resolved subject exactly once.
    entry->setNr(QStringLiteral("R-10"));
    EXPECT_EQ(counter.count("resolvedSubject"), 1);
    EXPECT_EQ(entry->valueForKey(QStringLiteral("resolvedSubject")), QStringLiteral("Invoice R-10"));
}

TEST_F(MOEntryBalancesTest, PaymentCondition_WithoutAnyChosenTypeIsTheDefaultPaymentTypes)
{
    // insertPaymentType gives the new type a condition for every standalone document type.
    MOPaymentType *standard = MOPaymentType::insertPaymentType(*context);
    standard->setIsDefault(true);
    MOEntry *entry = documentOf(invoiceType, "100", false);
    ASSERT_EQ(invoiceType->paymentType(), nullptr);
    // Neither the document nor its type chooses a payment type, so the default payment type is
    // used along with its condition for invoices.
    EXPECT_EQ(entry->preferredPaymentType(), standard);
    ASSERT_NE(entry->paymentCondition(), nullptr);
    EXPECT_EQ(entry->paymentCondition()->paymentType(), standard);
    EXPECT_EQ(entry->paymentCondition()->entryType(), invoiceType);
}

// The address block uses the INDefaultAddressFormat parameter. Without a contact there is no block
// at all; a set recipient on the address replaces the contact's name. With no zip or city the last
// line is the single space between them.
TEST_F(MOEntryBalancesTest, FormattedAddress_IsTheContactsWithTheDocumentsAddress)
{
    ContextParameters::setParameterObjectValue(
        *context, QStringLiteral("<t><recipient/><_new.line_/><streetNr/><_new.line_/><zip/> <city/></t>"),
        QStringLiteral("INDefaultAddressFormat"));
    client->setCompany(QStringLiteral("Acme"));
    client->setIsCompany(true);
    MOClientContact *jane = client->addNewClientContact();
    jane->setFirstName(QStringLiteral("Jane"));
    jane->setLastName(QStringLiteral("Doe"));
    MOClientContact *john = client->addNewClientContact();
    john->setFirstName(QStringLiteral("John"));
    john->setLastName(QStringLiteral("Roe"));
    MOAddress *office = client->addNewAddress();
    office->setStreetNr(QStringLiteral("Main St 1"));
    office->setZip(QStringLiteral("12345"));
    office->setCity(QStringLiteral("Springfield"));
    MOAddress *depot = client->addNewAddress();
    depot->setStreetNr(QStringLiteral("Dock 7"));
    depot->setRecipient(QStringLiteral("Goods in"));

    MOEntry *entry = documentOf(invoiceType, "100", false);
    EXPECT_TRUE(entry->resolvedFormattedAddress().isNull()) << "no contact, no address block";
    // The first contact added is the client's default contact.
    entry->setContact(jane);
    entry->setAddress(office);
    // The client's default contact is addressed by the client's name.
    EXPECT_EQ(entry->resolvedFormattedAddress(), QStringLiteral("Acme\nMain St 1\n12345 Springfield"));
    KeyChangeCounter counter(entry, { QStringLiteral("resolvedFormattedAddress") });
    entry->setContact(john);
    entry->setAddress(depot);
    // Two changes, so at least two notifications of the resolved address.
    EXPECT_GE(counter.count("resolvedFormattedAddress"), 2);
    EXPECT_EQ(entry->valueForKey(QStringLiteral("resolvedFormattedAddress")), QStringLiteral("Goods in\nDock 7\n "));
    depot->setRecipient(QString());
    // Without a recipient, a contact other than the default is addressed by first and last name.
    EXPECT_EQ(entry->resolvedFormattedAddress(), QStringLiteral("John Roe\nDock 7\n "));
}
