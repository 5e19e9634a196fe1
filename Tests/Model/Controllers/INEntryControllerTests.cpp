/*
 * Tests how the entry controller builds documents and fills them in. It creates default documents
 * from a type or a type name, creates follow-ups from a base document, assigns clients, and
 * converts prices when the currency rate changes. The fixture's SetUp gives both built-in types
 * texts and a layout of their own. That lets each test tell values taken from the type apart from
 * those copied from a base or a client. Failure cases compare the raised message and also check
 * that the entry count did not grow, so a refused call leaves nothing behind.
 */
#include "Model/Controllers/OperationsFixture.h"

#include "Model/Controllers/INEntryController.h"
#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOProject.h"
#include "Model/Parameters/ContextParameters.h"

namespace {

class INEntryControllerTest : public OperationsTest
{
protected:
    void SetUp() override
    {
        OperationsTest::SetUp();
        // The default currency is the one a fresh document is expected to take.
        currency->setIsDefault(true);
        // typeLayout differs from the fixture's layout, so the tests can see whether a layout came
        // from the type, the base or the client.
        typeLayout = insert<MOLayout>();
        typeLayout->setScope(QStringLiteral("Entry"));
        for (MOEntryType *type : { invoiceType, estimateType }) {
            type->setSubject(type->typeName() + QStringLiteral(" subject"));
            type->setHeader(type->typeName() + QStringLiteral(" header"));
            type->setFooter(type->typeName() + QStringLiteral(" footer"));
            type->setLayout(typeLayout);
        }
    }

    // A base document with every value a follow-up takes over.
    MOEntry *base(MOEntryType *type)
    {
        MOEntry *entry = document(type);
        auto *dollar = insert<MOCurrency>();
        dollar->setCode(QStringLiteral("USD"));
        entry->setCurrency(dollar);
        entry->setCurrencyRate(dec("1.25"));
        entry->setCurrencyFetchedAt(day(2024, 5, 1, 8));
        entry->setActionDateFrom(day(2024, 5, 2));
        entry->setActionDateTo(day(2024, 5, 9));
        entry->setDiscountRate(dec("3"));
        entry->setCalculatesWithTax(true);
        entry->setContact(client->addNewClientContact());
        entry->setAddress(client->addNewAddress());
        entry->setProject(insert<MOProject>());
        entry->setLayout(layout);
        entry->setEntryDate(day(2024, 5, 1));
        return entry;
    }

    MOLayout *typeLayout = nullptr;
};

TEST_F(INEntryControllerTest, DefaultDocument_StartsWithTheTypesTextsAndTheDefaultCurrency)
{
    INEntryController controller(*context);
    MOEntry *entry = controller.createDefaultEntryWithType(invoiceType);
    EXPECT_EQ(entry->entryType(), invoiceType);
    EXPECT_EQ(entry->subject(), QStringLiteral("Invoice subject"));
    EXPECT_EQ(entry->header(), QStringLiteral("Invoice header"));
    EXPECT_EQ(entry->footer(), QStringLiteral("Invoice footer"));
    EXPECT_EQ(entry->layout(), typeLayout);
    EXPECT_EQ(entry->currency(), currency);
    // A default document is neither dated nor numbered; that happens later, when it is finalised.
    EXPECT_FALSE(entry->entryDate().isValid());
    EXPECT_TRUE(entry->nr().isEmpty());

    // A type can also be found by its name.
    EXPECT_EQ(controller.createDefaultEntryWithTypeName(QStringLiteral("Estimate"))->entryType(), estimateType);
    const qsizetype entries = countOf("Entry");
    EXPECT_EQ(raisedBy([&] { controller.createDefaultEntryWithType(nullptr); }), QStringLiteral("No entryType given"));
    EXPECT_EQ(raisedBy([&] { controller.createDefaultEntryWithTypeName(QStringLiteral("Est*")); }),
              QStringLiteral("No entryType given"));
    EXPECT_EQ(countOf("Entry"), entries);
    // Saving at the end checks that the created entries leave the context in a state that can be
    // stored.
    save();
}

// A follow-up carries what the base agreed with the client, its rate included, so that its amounts in
// the base currency come out as the base's.
TEST_F(INEntryControllerTest, FromBase_TakesOverTheBasesValues)
{
    MOEntry *estimate = base(estimateType);
    MOEntry *invoice = INEntryController(*context).createEntryWithType(invoiceType, estimate);

    EXPECT_EQ(invoice->entryType(), invoiceType);
    // Subject and footer come from the new type, not from the base.
    EXPECT_EQ(invoice->subject(), QStringLiteral("Invoice subject"));
    EXPECT_EQ(invoice->footer(), QStringLiteral("Invoice footer"));
    for (const char *key : { "actionDateTo", "actionDateFrom", "discountRate", "calculatesWithTax", "currency",
                             "currencyRate", "currencyFetchedAt", "client", "contact", "address", "project" }) {
        const QString name = QString::fromLatin1(key);
        // Checking the base value first keeps the comparison from passing on two invalid values.
        EXPECT_TRUE(estimate->valueForKey(name).isValid()) << key;
        EXPECT_EQ(invoice->valueForKey(name), estimate->valueForKey(name)) << key;
    }
    // The follow-up starts undated, unnumbered and without lines.
    EXPECT_FALSE(invoice->entryDate().isValid());
    EXPECT_TRUE(invoice->nr().isEmpty());
    EXPECT_TRUE(invoice->lineItems().isEmpty());
    EXPECT_TRUE(estimate->destinationLinks().isEmpty()) << "links are the caller's";
    save();
}

TEST_F(INEntryControllerTest, FromBase_KeepsTheBasesLayoutOnlyWithinItsType)
{
    INEntryController controller(*context);
    MOEntry *estimate = base(estimateType);
    // The base's layout is kept only when the follow-up has the same type. Another type, or a base
    // without a layout, falls back to the type's layout.
    EXPECT_EQ(controller.createEntryWithType(estimateType, estimate)->layout(), layout);
    EXPECT_EQ(controller.createEntryWithType(invoiceType, estimate)->layout(), typeLayout);
    estimate->setLayout(nullptr);
    EXPECT_EQ(controller.createEntryWithType(estimateType, estimate)->layout(), typeLayout);
}

TEST_F(INEntryControllerTest, FromBase_AttachableDocumentIsDatedAndNumberedAtOnce)
{
    MOEntryType *reminderType = builtIn("Reminder");
    // The format pads the counter to two digits, so counter 1 gives "M01" and the type's counter
    // then moves on to 2.
    reminderType->setNumberFormat(QStringLiteral("<t>M<counter_2>counter</counter_2></t>"));
    const QDateTime now = day(2024, 6, 3, 14);
    // The Reminder type is dated and numbered at creation, from the time passed in.
    MOEntry *reminder = INEntryController(*context).createEntryWithType(reminderType, base(invoiceType), now);
    EXPECT_EQ(reminder->entryDate(), now);
    EXPECT_EQ(reminder->nr(), QStringLiteral("M01"));
    EXPECT_EQ(reminderType->counter(), 2);
}

TEST_F(INEntryControllerTest, FromBase_MissingBaseIsReportedBeforeMissingType)
{
    INEntryController controller(*context);
    // The base is checked before the type, so two nulls report the missing base.
    EXPECT_EQ(raisedBy([&] { controller.createEntryWithType(nullptr, nullptr); }), QStringLiteral("Need source entry"));
    EXPECT_EQ(raisedBy([&] { controller.createEntryWithType(invoiceType, nullptr); }),
              QStringLiteral("Need source entry"));
    MOEntry *estimate = base(estimateType);
    const qsizetype entries = countOf("Entry");
    // With a base but no type, the type message is raised and no entry is created.
    EXPECT_EQ(raisedBy([&] { controller.createEntryWithType(nullptr, estimate); }),
              QStringLiteral("No entryType given"));
    EXPECT_EQ(countOf("Entry"), entries);
}

TEST_F(INEntryControllerTest, AssignClient_TakesItsDefaultsAndLayout)
{
    MOEntry *entry = document(invoiceType);
    // The entry starts without a client, so everything asserted below comes from the assignment.
    entry->setClient(nullptr);
    auto *other = insert<MOClient>();
    MOClientContact *contact = other->addNewClientContact();
    MOAddress *address = other->addNewAddress();
    auto *clientLayout = insert<MOLayout>();
    other->setDefaultLayout(clientLayout);

    INEntryController controller(*context);
    // The client's contact and address are taken over, and its default layout replaces the
    // entry's.
    controller.assignClient(other, entry);
    EXPECT_EQ(entry->client(), other);
    EXPECT_EQ(entry->contact(), contact);
    EXPECT_EQ(entry->address(), address);
    EXPECT_EQ(entry->layout(), clientLayout);

    entry->setLayout(layout);
    // The fixture's client has no layout, so the layout stays. The contact becomes null because
    // that client offers none.
    controller.assignClient(client, entry);
    EXPECT_EQ(entry->layout(), layout) << "a client without a layout of its own leaves the layout alone";
    EXPECT_EQ(entry->contact(), nullptr);

    // Removing the client clears client and address and falls back to the type's layout.
    controller.assignClient(nullptr, entry);
    EXPECT_EQ(entry->client(), nullptr);
    EXPECT_EQ(entry->address(), nullptr);
    EXPECT_EQ(entry->layout(), typeLayout) << "without a client the type's layout";
}

// Strategy 1 is gross prices, 2 net prices; anything else (and no client) follows the database.
TEST_F(INEntryControllerTest, AssignClient_SetsTheTaxMode)
{
    struct Case
    {
        std::optional<int> strategy; // none: no client
        std::optional<bool> databaseUsesGross; // none: parameter unset
        bool calculatesWithTax;
    };
    // Reading the cases: strategy 1 means gross and 2 means net, whatever the database says.
    // Strategy 0, strategy 7 and no client follow the parameter. An unset parameter means net.
    const Case cases[] = {
        { 1, false, true },
        { 2, true, false },
        { 0, true, true },
        { 0, false, false },
        { 7, true, true },
        { 0, std::nullopt, false },
        { std::nullopt, true, true },
        { std::nullopt, std::nullopt, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "strategy " << c.strategy.value_or(-1) << ", database "
                                        << (c.databaseUsesGross ? int(*c.databaseUsesGross) : -1));
        // The parameter is written in every pass, cleared when unset, so one case's value cannot
        // leak into the next.
        ContextParameters::setParameterObjectValue(*context,
                                                   c.databaseUsesGross ? QVariant(*c.databaseUsesGross) : QVariant(),
                                                   INEntryController::kUsesGrossPricesParameter);
        // For the no-client case the client's strategy is irrelevant, because the client is not
        // assigned.
        client->setTaxCalculationStrategy(c.strategy.value_or(0));
        MOEntry *entry = document(invoiceType);
        // Starting from the opposite value makes sure the assignment really writes the flag.
        entry->setCalculatesWithTax(!c.calculatesWithTax);
        INEntryController(*context).assignClient(c.strategy ? client : nullptr, entry);
        EXPECT_EQ(entry->calculatesWithTax(), c.calculatesWithTax);
    }
}

// Prices and cost prices follow the rate together, so the margin stays in one currency.
TEST_F(INEntryControllerTest, AssignCurrencyRate_ConvertsPricesAndCostPrices)
{
    struct Case
    {
        const char *oldRate; // null: none stored
        const char *newRate;
        const char *price;
        const char *costPrice;
    };
    // Prices scale by new rate over old rate, and a missing or zero old rate counts as 1. For
    // example, 1.1 to 1.21 turns 100 into 110 and cost 50 into 55, while none to 3 gives 300 and
    // 150.
    const Case cases[] = {
        { "1.1", "1.21", "110", "55" },
        { "2", "3", "150", "75" },
        { nullptr, "3", "300", "150" },
        { "0", "3", "300", "150" },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.oldRate ? c.oldRate : "(none)") + " to " + c.newRate);
        MOEntry *entry = document(invoiceType);
        entry->setCurrencyRate(c.oldRate ? std::optional<Decimal>(dec(c.oldRate)) : std::nullopt);
        MOLineItem *priced = line(entry, MOLineItem::kItem, "1", "100");
        priced->setCostPrice(dec("50"));
        MOLineItem *note = line(entry, MOLineItem::kNote, nullptr, nullptr);

        INEntryController(*context).assignCurrencyRate(dec(c.newRate), entry);
        EXPECT_EQ(priced->price(), dec(c.price));
        EXPECT_EQ(priced->costPrice(), dec(c.costPrice));
        // A note has no price, and it must stay unpriced rather than become 0.
        EXPECT_FALSE(note->price());
        EXPECT_EQ(entry->currencyRate(), dec(c.newRate));
    }
}

TEST_F(INEntryControllerTest, AssignCurrencyRate_NoneChangesNothingAndTheKeyConverts)
{
    MOEntry *entry = document(invoiceType);
    entry->setCurrencyRate(dec("2"));
    MOLineItem *priced = line(entry, MOLineItem::kItem, "1", "100");
    // Passing no rate changes neither the prices nor the stored rate.
    INEntryController(*context).assignCurrencyRate(std::nullopt, entry);
    EXPECT_EQ(priced->price(), dec("100"));
    EXPECT_EQ(entry->currencyRate(), dec("2"));

    // Setting the key converts like assignCurrencyRate: rate 2 to 4 turns 100 into 200. Reading
    // the key back returns the rate just set.
    entry->setValueForKey(QVariant::fromValue(dec("4")), QStringLiteral("triggeredCurrencyRate"));
    EXPECT_EQ(priced->price(), dec("200"));
    EXPECT_EQ(entry->valueForKey(QStringLiteral("triggeredCurrencyRate")).value<Decimal>(), dec("4"));
}

} // namespace
