/*
 * Tests MOClient's derived state: its default contact and address, its names, its custom settings,
 * its deletion rules, and the totals and payment status worked out from its documents and
 * payments. FigureModelTest supplies entryType(sign) for document types whose sign decides how
 * they count. It also supplies entry(type, sent) for FigureEntry documents, whose figures such as
 * gross or paymentStatus are set directly. The contact and payment helpers below attach children
 * to a client. Many checks read a value both through its typed getter and through valueForKey, and
 * ChangeRecorder checks that dependent keys notify their observers.
 */
#include "Model/ChangeRecorder.h"
#include "Model/FigureEntryFixture.h"

#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOLayout.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOStock.h"
#include "Model/Parameters/ContextParameters.h"

#include <functional>

namespace {

class MOClientTest : public FigureModelTest
{
protected:
    // last defaults to a null string, so such a contact's full name is the first name plus a
    // blank, for example 'Stays '.
    MOClientContact *contact(MOClient *client, const QString &first, const QString &last = {})
    {
        MOClientContact *person = client->addNewClientContact();
        person->setFirstName(first);
        person->setLastName(last);
        return person;
    }

    // Each payment is linked to the client and, when a document is given, to that entry; only
    // payments without an entry count as orphans in the totals.
    MOPayment *payment(MOClient *client, const char *amount, bool outgoing = false, MOEntry *document = nullptr)
    {
        auto *paid = insert<MOPayment>();
        paid->setAmount(Decimal::fromString(QString::fromLatin1(amount)));
        paid->setIsOutgoing(outgoing);
        paid->setClient(client);
        paid->setEntry(document);
        return paid;
    }
};

TEST_F(MOClientTest, FirstContactAndAddress_BecomeTheDefaults)
{
    auto *client = insert<MOClient>();
    MOClientContact *first = contact(client, QStringLiteral("Jane"));
    MOClientContact *second = contact(client, QStringLiteral("John"));
    MOAddress *home = client->addNewAddress();
    MOAddress *office = client->addNewAddress();

    // The first contact and the first address added become the defaults; later ones leave them
    // alone.
    EXPECT_EQ(client->defaultContact(), first);
    EXPECT_TRUE(first->isDefault());
    EXPECT_FALSE(second->isDefault());
    EXPECT_EQ(client->defaultAddress(), home);
    EXPECT_TRUE(home->isDefault());
    EXPECT_FALSE(office->isDefault());
    // Key paths walk through the derived defaultContact just as through a stored relation.
    EXPECT_EQ(client->valueForKeyPath(QStringLiteral("defaultContact.firstName")), QStringLiteral("Jane"));
    save();
}

// A client's default contact is never one that was deleted or left it while the client has others.
TEST_F(MOClientTest, DefaultContact_IsRepairedWhenItIsGone)
{
    struct Case
    {
        const char *name;
        std::function<void(MOClient *client, MOClientContact *gone, MOClient *other)> loseDefault;
    };
    // Five ways of losing the default: deleting it with or without processing pending changes,
    // reassigning its client from either side, and removing it from the client's contacts.
    const Case cases[] = {
        { "deleted", [this](MOClient *, MOClientContact *gone, MOClient *) { context->deleteObject(gone); } },
        { "deleted and processed",
          [this](MOClient *, MOClientContact *gone, MOClient *) {
              context->deleteObject(gone);
              context->processPendingChanges();
          } },
        { "moved to another client",
          [](MOClient *, MOClientContact *gone, MOClient *other) { gone->setClient(other); } },
        { "taken by another client",
          [](MOClient *, MOClientContact *gone, MOClient *other) { other->addToContacts(gone); } },
        { "removed from the client",
          [](MOClient *client, MOClientContact *gone, MOClient *) { client->removeFromContacts(gone); } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets fresh clients, so one case's repair cannot affect the next.
        auto *client = insert<MOClient>();
        auto *other = insert<MOClient>();
        contact(other, QStringLiteral("Other"));
        MOClientContact *gone = contact(client, QStringLiteral("Gone"));
        MOClientContact *stays = contact(client, QStringLiteral("Stays"));
        // gone must start as the default or the checks below prove nothing; ASSERT ends the whole
        // test here, not just this case.
        ASSERT_EQ(client->defaultContact(), gone);

        c.loseDefault(client, gone, other);

        EXPECT_EQ(client->defaultContact(), stays);
        EXPECT_TRUE(stays->isDefault());
        EXPECT_FALSE(gone->isDefault());
        // primaryName follows the new default: 'Stays' plus the blank left by the null last name.
        EXPECT_EQ(client->primaryName(), QStringLiteral("Stays "));
        // The repair is stored, so the store and the other side agree.
        EXPECT_EQ(ManagedObject::fromVariant(stays->valueForKey(QStringLiteral("defaultOfClient"))), client);
    }
    // Saving after all the cases puts every repaired client through the store.
    save();
}

TEST_F(MOClientTest, DefaultContact_WithoutContactsOrOnADeletedClient_IsTheStoredValue)
{
    auto *empty = insert<MOClient>();
    EXPECT_EQ(empty->defaultContact(), nullptr);
    EXPECT_EQ(empty->defaultAddress(), nullptr);

    auto *deleted = insert<MOClient>();
    MOClientContact *only = contact(deleted, QStringLiteral("Only"));
    context->deleteObject(deleted);
    // No repair runs on a deleted client, so it keeps the contact it had.
    EXPECT_EQ(deleted->defaultContact(), only);
}

TEST_F(MOClientTest, DefaultAddress_FollowsTheSameRepair)
{
    auto *client = insert<MOClient>();
    MOAddress *first = client->addNewAddress();
    MOAddress *second = client->addNewAddress();
    auto *other = insert<MOClient>();
    // Moving the default address to a client with no addresses makes it that client's default, and
    // the old client's default moves to its remaining address.
    first->setClient(other);
    EXPECT_EQ(client->defaultAddress(), second);
    EXPECT_EQ(other->defaultAddress(), first);
}

TEST_F(MOClientTest, SetIsDefault_YesMovesTheDefaultAndNoChangesNothing)
{
    auto *client = insert<MOClient>();
    MOClientContact *first = contact(client, QStringLiteral("First"));
    MOClientContact *second = contact(client, QStringLiteral("Second"));
    MOAddress *home = client->addNewAddress();
    MOAddress *office = client->addNewAddress();

    // Setting false on the current default is ignored and the defaults stay where they were;
    // setting true on another object moves the default there and clears the old one.
    first->setIsDefault(false);
    home->setValueForKey(false, QStringLiteral("isDefault"));
    EXPECT_EQ(client->defaultContact(), first);
    EXPECT_EQ(client->defaultAddress(), home);

    second->setIsDefault(true);
    office->setValueForKey(true, QStringLiteral("isDefault"));
    EXPECT_EQ(client->defaultContact(), second);
    EXPECT_EQ(client->defaultAddress(), office);
    EXPECT_FALSE(first->isDefault());
}

TEST_F(MOClientTest, MovingTheDefaultContact_IsOneUndoStepForBothClients)
{
    UndoManager *undo = context->undoManager();
    // Grouping by event is switched off, so each begin and end pair below forms exactly one undo
    // step.
    undo->setGroupsByEvent(false);
    undo->beginUndoGrouping();
    auto *from = insert<MOClient>();
    auto *to = insert<MOClient>();
    MOClientContact *moving = contact(from, QStringLiteral("Moving"));
    MOClientContact *staying = contact(from, QStringLiteral("Staying"));
    undo->endUndoGrouping();

    undo->beginUndoGrouping();
    // This one call changes both clients: from's default moves to staying, and moving becomes to's
    // default.
    moving->setClient(to);
    undo->endUndoGrouping();
    EXPECT_EQ(to->defaultContact(), moving);
    EXPECT_EQ(from->defaultContact(), staying);

    undo->undo();
    EXPECT_EQ(moving->client(), from);
    EXPECT_EQ(from->defaultContact(), moving);
    EXPECT_EQ(to->defaultContact(), nullptr);
    // After the undo, only the setup group remains, which shows the move and both default changes
    // were a single step.
    EXPECT_EQ(undo->undoCount(), 1);

    // Redo brings back the move and both default changes together.
    undo->redo();
    EXPECT_EQ(moving->client(), to);
    EXPECT_EQ(to->defaultContact(), moving);
    EXPECT_EQ(from->defaultContact(), staying);
}

TEST_F(MOClientTest, Names_FollowIsCompany)
{
    struct Case
    {
        bool isCompany;
        const char *company;
        const char *first;
        const char *last;
        const char *primary;
        const char *secondary;
    };
    // With isCompany set, the primary name is the company and the secondary name is the contact's
    // full name; without it the two swap. Worked examples: no first name with last name Doe gives
    // ' Doe', and a contact with neither name gives ' '.
    const Case cases[] = {
        { true, "Acme", "Jane", "Doe", "Acme", "Jane Doe" },
        { false, "Acme", "Jane", "Doe", "Jane Doe", "Acme" },
        { false, "", nullptr, "Doe", " Doe", "" },
        { true, "Acme", nullptr, nullptr, "Acme", " " },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.primary);
        auto *client = insert<MOClient>();
        client->setIsCompany(c.isCompany);
        client->setCompany(QString::fromUtf8(c.company));
        contact(client, c.first ? QString::fromUtf8(c.first) : QString(),
                c.last ? QString::fromUtf8(c.last) : QString());
        EXPECT_EQ(client->primaryName(), QString::fromUtf8(c.primary));
        EXPECT_EQ(client->valueForKey(QStringLiteral("secondaryName")).toString(), QString::fromUtf8(c.secondary));
        // name always reads the same as primaryName in these cases.
        EXPECT_EQ(client->valueForKey(QStringLiteral("name")).toString(), QString::fromUtf8(c.primary));
    }
    auto *nobody = insert<MOClient>();
    // A client with no contact and no company has an empty primary name.
    EXPECT_TRUE(nobody->primaryName().isEmpty());
}

TEST_F(MOClientTest, PrimaryName_ObserversHearTheDefaultContactRename)
{
    auto *client = insert<MOClient>();
    MOClientContact *person = contact(client, QStringLiteral("Jane"), QStringLiteral("Doe"));
    ChangeRecorder recorder;
    recorder.watch(client, QStringLiteral("primaryName"));
    person->setLastName(QStringLiteral("Roe"));
    // At least once, because the single rename may reach the observer more than once.
    EXPECT_GE(recorder.count(), 1);
    EXPECT_EQ(client->primaryName(), QStringLiteral("Jane Roe"));
}

TEST_F(MOClientTest, CustomDueDaysAndLayout_SwitchOnAndOff)
{
    auto *client = insert<MOClient>();
    // Switching custom due days on while none are stored starts them at 0.
    client->setUsesCustomDueDays(true);
    EXPECT_EQ(client->dueDays(), std::optional<int>(0));
    client->setDueDays(14);
    client->setUsesCustomDueDays(true);
    EXPECT_EQ(client->dueDays(), std::optional<int>(14)) << "unchanged switch keeps the days";
    // Switching off clears the days to none, not to 0.
    client->setValueForKey(false, QStringLiteral("usesCustomDueDays"));
    EXPECT_FALSE(client->dueDays().has_value());

    auto *layout = insert<MOLayout>();
    // Switching the custom layout on takes the layout stored under INLayoutEntry as the client's
    // default layout.
    ContextParameters::setParameterObjectValue(*context, layout->toVariant(), QStringLiteral("INLayoutEntry"));
    client->setUsesCustomLayout(true);
    EXPECT_EQ(client->defaultLayout(), layout);
    EXPECT_TRUE(client->usesCustomLayout());
    client->setUsesCustomLayout(false);
    // Switching off clears the client's layout back to null.
    EXPECT_EQ(client->defaultLayout(), nullptr);
}

TEST_F(MOClientTest, Deletion_IsRefusedWithTheReason)
{
    struct Case
    {
        const char *message;
        std::function<MOBase *(MOClient *client)> make;
    };
    // Each case builds its blocking dependency on a fresh client and returns the object whose
    // deletion is tried.
    const Case cases[] = {
        { "Can not delete client with assigned documents",
          [this](MOClient *client) {
              // Both a document and a payment exist, yet the documents message is expected, so
              // documents are checked before payments.
              entry(entryType(1))->setClient(client);
              payment(client, "5");
              return client;
          } },
        { "Can not delete client with assigned payment",
          [this](MOClient *client) {
              payment(client, "5");
              return client;
          } },
        { "This supplier is being used by other items",
          [this](MOClient *client) {
              // A client used as a stock item's supplier is refused with the supplier message.
              insert<MOStock>()->setSupplier(client);
              return client;
          } },
        { "Can not delete contact with assigned documents",
          [this](MOClient *client) {
              MOClientContact *used = contact(client, QStringLiteral("A"));
              contact(client, QStringLiteral("B"));
              // The used contact has a sibling, so it is the document link that blocks deletion,
              // not the last-contact rule.
              entry(entryType(1))->setContact(used);
              return used;
          } },
        { "Can not delete the last contact",
          [this](MOClient *client) { return contact(client, QStringLiteral("A")); } },
        { "Can not delete address with assigned documents",
          [this](MOClient *client) {
              MOAddress *used = client->addNewAddress();
              client->addNewAddress();
              entry(entryType(1))->setAddress(used);
              return used;
          } },
        { "Can not delete the last address", [](MOClient *client) { return client->addNewAddress(); } },
        { "Can not delete the last address",
          [this](MOClient *client) {
              // A deleted sibling does not count, so the first address is still the last one left.
              MOAddress *first = client->addNewAddress();
              context->deleteObject(client->addNewAddress());
              return first;
          } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message);
        MOBase *object = c.make(insert<MOClient>());
        Error error;
        EXPECT_FALSE(object->canDelete(&error));
        // Every refusal is a validation-domain error with code 0; only the message differs between
        // cases.
        EXPECT_EQ(error.domain(), Error::kValidationDomain);
        EXPECT_EQ(error.code(), 0);
        EXPECT_EQ(error.localizedDescription(), QString::fromUtf8(c.message));
        // The refusal is the same when there is no error to fill.
        EXPECT_FALSE(object->canDelete(nullptr));
    }
}

TEST_F(MOClientTest, Deletion_IsAllowedWhenNothingDependsOnTheObject)
{
    auto *client = insert<MOClient>();
    MOClientContact *first = contact(client, QStringLiteral("A"));
    contact(client, QStringLiteral("B"));
    MOAddress *address = client->addNewAddress();
    client->addNewAddress();
    auto *orphanContact = insert<MOClientContact>();
    auto *orphanAddress = insert<MOAddress>();

    // Contacts and addresses do not block deleting their client, and a contact or an address with
    // a sibling, or with no client at all, can be deleted.
    for (MOBase *object : std::initializer_list<MOBase *> { client, first, address, orphanContact, orphanAddress }) {
        Error error;
        EXPECT_TRUE(object->canDelete(&error)) << error.localizedDescription().toStdString();
        // On success the error is left untouched and stays null.
        EXPECT_TRUE(error.isNull());
    }
}

// Status of each document and the client's open balance decide together: the document statuses only
// count while the client still owes something, except "paid".
TEST_F(MOClientTest, PaymentStatus_CombinesDocumentStatusesWithTheOpenBalance)
{
    struct Case
    {
        QStringList statuses;
        const char *openBalance;
        const char *status;
        const char *statusIgnoringBalance;
    };
    // Worked rows: overdue and paid with a balance of 0 give paid, but overdue once 10 is still
    // owed. Partial wins over open, and open wins over paid even when only 0.01 is owed. A balance
    // of -5 gives no status although the document says open. Empty or absent statuses give an
    // empty result.
    const Case cases[] = {
        { { "overdue", "paid" }, "0", "paid", "overdue" },
        { { "overdue", "paid" }, "10", "overdue", "overdue" },
        { { "open", "partial" }, "10", "partial", "partial" },
        { { "open", "paid" }, "0.01", "open", "open" },
        { { "open" }, "-5", "", "open" },
        { { "", "" }, "0", "", "" },
        { {}, "0", "", "" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.statuses.join(QLatin1Char(',')).toStdString() + " / " + c.openBalance);
        auto *client = insert<MOClient>();
        MOEntryType *invoice = entryType(1);
        for (const QString &status : c.statuses) {
            FigureEntry *document = entry(invoice);
            document->setClient(client);
            document->setFigure(QStringLiteral("paymentStatus"), status);
        }
        // The open balance as a single invoice's gross.
        FigureEntry *balance = entry(invoice);
        balance->setFigure(QStringLiteral("gross"), c.openBalance);
        // The balance document carries an empty status, so it adds only its gross and no status of
        // its own.
        balance->setFigure(QStringLiteral("paymentStatus"), QString());
        balance->setClient(client);

        EXPECT_EQ(client->paymentStatus(), QString::fromLatin1(c.status));
        EXPECT_EQ(client->valueForKey(QStringLiteral("paymentStatus")).toString(), QString::fromLatin1(c.status));
        // paymentStatus_ is the combined document status with the balance ignored.
        EXPECT_EQ(client->valueForKey(QStringLiteral("paymentStatus_")).toString(),
                  QString::fromLatin1(c.statusIgnoringBalance));
    }
}

// Totals in the default currency: each sent balancing document converted with its own rate and signed by
// its type; payments that belong to no document count on their own, in their currency's rate.
TEST_F(MOClientTest, NativeTotals_ConvertAndSignDocumentsAndOrphanPayments)
{
    auto *client = insert<MOClient>();
    MOEntryType *invoiceType = entryType(1);
    MOEntryType *creditType = entryType(-1);

    // Figures are set directly on each document, so the totals read gross and totalPaid as given.
    FigureEntry *foreignInvoice = entry(invoiceType);
    foreignInvoice->setCurrencyRate(Decimal(2));
    foreignInvoice->setFigure(QStringLiteral("gross"), "200");
    foreignInvoice->setFigure(QStringLiteral("totalPaid"), "50");
    FigureEntry *creditNote = entry(creditType);
    creditNote->setCurrencyRate(Decimal(0)); // counts as 1
    creditNote->setFigure(QStringLiteral("gross"), "30");
    creditNote->setFigure(QStringLiteral("totalPaid"), "30");
    // Type 0 does not balance and the draft is not sent, so neither counts despite its gross of
    // 1000.
    FigureEntry *deliveryNote = entry(entryType(0));
    deliveryNote->setFigure(QStringLiteral("gross"), "1000");
    FigureEntry *draft = entry(invoiceType, false);
    draft->setFigure(QStringLiteral("gross"), "1000");
    for (MOEntry *document : { static_cast<MOEntry *>(foreignInvoice), static_cast<MOEntry *>(creditNote),
                               static_cast<MOEntry *>(deliveryNote), static_cast<MOEntry *>(draft) })
        document->setClient(client);

    auto *dollar = insert<MOCurrency>();
    dollar->setExchange(Decimal(2));
    // This orphan is converted at its currency's exchange rate of 2, so 10 counts as 5; the
    // outgoing 4 below counts as -4.
    payment(client, "10")->setCurrency(dollar);
    payment(client, "4", true);
    payment(client, "50", false, foreignInvoice); // counted through the invoice's total paid

    // Only the sent invoice and the credit note are finalized; the payment tied to the invoice is
    // not an orphan.
    EXPECT_EQ(client->finalizedEntries().size(), 2);
    EXPECT_EQ(client->orphanPayments().size(), 2);
    EXPECT_EQ(client->nativeTotal(), Decimal(70)); // 200 / 2 - 30
    EXPECT_EQ(client->nativeTotalPaid(), Decimal(-4)); // 50 / 2 - 30 + 10 / 2 - 4
    // The open balance is the total minus the amount paid: 70 - (-4) = 74.
    EXPECT_EQ(client->nativeOpenBalance(), Decimal(74));
    EXPECT_EQ(client->valueForKey(QStringLiteral("nativeOpenBalance")).value<Decimal>(), Decimal(74));
    EXPECT_EQ(client->finalizedEntriesWithBalanceType(-1), QList<MOEntry *>({ creditNote }));

    foreignInvoice->setFigure(QStringLiteral("gross"), "300");
    // The change shows up at once: 300 / 2 - 30 = 120.
    EXPECT_EQ(client->nativeTotal(), Decimal(120));
}

TEST_F(MOClientTest, NativeTotal_ObserversHearAnInvoiceChange)
{
    auto *client = insert<MOClient>();
    FigureEntry *invoice = entry(entryType(1));
    invoice->setClient(client);
    ChangeRecorder observer;
    observer.watch(client, QStringLiteral("nativeOpenBalance"));
    observer.watch(client, QStringLiteral("paymentStatus"));

    // A change to a document's gross, rate or status must each notify the client's derived keys;
    // clear() keeps the three checks apart.
    invoice->setFigure(QStringLiteral("gross"), "10");
    EXPECT_TRUE(observer.keys.contains(QStringLiteral("nativeOpenBalance")));
    observer.clear();
    invoice->setCurrencyRate(Decimal(4));
    EXPECT_TRUE(observer.keys.contains(QStringLiteral("nativeOpenBalance")));
    observer.clear();
    invoice->setFigure(QStringLiteral("paymentStatus"), QStringLiteral("overdue"));
    EXPECT_TRUE(observer.keys.contains(QStringLiteral("paymentStatus")));
}

// The client's colour follows its payment status, and observers hear it change with the status.
TEST_F(MOClientTest, LabelColorIndex_FollowsThePaymentStatus)
{
    auto *client = insert<MOClient>();
    FigureEntry *invoice = entry(entryType(1));
    invoice->setClient(client);
    // A positive gross leaves an open balance, so the document's status counts toward the
    // client's.
    invoice->setFigure(QStringLiteral("gross"), "10");
    invoice->setFigure(QStringLiteral("paymentStatus"), QStringLiteral("open"));
    EXPECT_EQ(client->labelColorIndex(), 2u); // orange
    ChangeRecorder observer;
    observer.watch(client, QStringLiteral("labelColorIndex"));

    // Changing only the document's status must both notify observers and change the client's
    // colour.
    invoice->setFigure(QStringLiteral("paymentStatus"), QStringLiteral("overdue"));
    EXPECT_TRUE(observer.keys.contains(QStringLiteral("labelColorIndex")));
    EXPECT_EQ(client->valueForKey(QStringLiteral("labelColorIndex")).toInt(), 1); // red
}

TEST_F(MOClientTest, OutstandingEntries_AreSentBalancingDocumentsWithABalance)
{
    auto *client = insert<MOClient>();
    MOEntryType *invoice = entryType(1);
    FigureEntry *owing = entry(invoice);
    owing->setFigure(QStringLiteral("totalBalance"), "12.50");
    FigureEntry *settled = entry(invoice);
    settled->setFigure(QStringLiteral("totalBalance"), "0");
    FigureEntry *draft = entry(invoice, false);
    draft->setFigure(QStringLiteral("totalBalance"), "10");
    FigureEntry *estimate = entry(entryType(0));
    estimate->setFigure(QStringLiteral("totalBalance"), "10");
    for (MOEntry *document : { static_cast<MOEntry *>(owing), static_cast<MOEntry *>(settled),
                               static_cast<MOEntry *>(draft), static_cast<MOEntry *>(estimate) })
        document->setClient(client);

    // Only the sent invoice with a nonzero balance is listed: the settled one has 0, the draft is
    // unsent, and type 0 does not balance.
    EXPECT_EQ(client->outstandingEntries(), QList<MOEntry *>({ owing }));
    EXPECT_EQ(client->valueForKey(QStringLiteral("outstandingEntries")).toList().size(), 1);
}

} // namespace
