/*
 * Builds the fixture data that the XML interchange tests read, by creating a linked set of model
 * objects in the test context. The objects are made in dependency order: currencies, client and
 * tax groups and tax rules come first, then clients with contacts, addresses and payments, a
 * project, items with stock, entry types, and finally entries with their line items and payments.
 * Every later object points back to earlier ones through setters. Many values cover edge cases:
 * characters that XML escapes, line breaks and tabs, empty versus null strings, unused slots,
 * missing rates or dates, and non-midnight times.
 */
#include "Interchange/XML/InterchangeFixture.h"

#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOAttributeValue.h"
#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOPaymentType.h"
#include "Model/Entities/MOProject.h"
#include "Model/Entities/MOStock.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Model/Entities/MOTaxRule.h"
#include "Model/Entities/MOUnit.h"

namespace {

// Parses a decimal from its text form, so every amount, rate and quantity below is given exactly
// as written, for example "1.0825" or "0.12".
Decimal dec(const char *text)
{
    return Decimal::fromString(QString::fromLatin1(text));
}

// Gives 00:00 local time in the Europe/Berlin zone, so berlinMidnight(2021, 3, 27) is
// 2021-03-27T00:00+01:00, while a date in summer time carries +02:00.
QDateTime berlinMidnight(int year, int month, int day)
{
    return QDateTime(QDate(year, month, day), QTime(0, 0), QTimeZone("Europe/Berlin"));
}

} // namespace

// Nothing is returned; objects come either from the fixture's insert<T>() or from static model
// helpers that take *context.
void InterchangeTest::fillDatabase()
{
    // Two currencies with the same rounding: EUR has an exchange rate of 1, and USD has 1.0825,
    // which is the rate the report entry repeats later.
    auto *euro = insert<MOCurrency>();
    euro->setCode(QStringLiteral("EUR"));
    euro->setLocale(QStringLiteral("de_DE"));
    euro->setRounding(dec("0.01"));
    euro->setExchange(dec("1"));
    auto *dollar = insert<MOCurrency>();
    dollar->setCode(QStringLiteral("USD"));
    dollar->setLocale(QStringLiteral("en_US"));
    dollar->setRounding(dec("0.01"));
    dollar->setExchange(dec("1.0825"));

    // Two client groups. Only "Taxable" gets a rule with real rates; "Non Taxable" is paired with
    // the unused rule below.
    auto *taxable = insert<MOClientGroup>();
    taxable->setName(QStringLiteral("Taxable"));
    auto *exempt = insert<MOClientGroup>();
    exempt->setName(QStringLiteral("Non Taxable"));
    auto *standard = insert<MOTaxGroup>();
    standard->setName(QStringLiteral("Standard"));
    standard->setShortName(QStringLiteral("A"));
    // Each of the three tax slots uses a different mode (0, 1 and 2) and rate (19, 1.5 and 0.5).
    // The rule binds the Standard tax group to the Taxable client group.
    auto *rule = insert<MOTaxRule>();
    rule->setTax1Name(QStringLiteral("VAT"));
    rule->setTax1Rate(dec("19"));
    rule->setTax1Mode(0);
    rule->setTax2Name(QStringLiteral("Levy"));
    rule->setTax2Rate(dec("1.5"));
    rule->setTax2Mode(1);
    rule->setTax3Name(QStringLiteral("Surcharge"));
    rule->setTax3Rate(dec("0.5"));
    rule->setTax3Mode(2);
    rule->setTaxGroup(standard);
    rule->setClientGroup(taxable);
    // Slots marked unused, and those left at that default, are written as "none".
    auto *unused = insert<MOTaxRule>();
    unused->setTax1Name(QStringLiteral("None"));
    unused->setTax1Mode(-1);
    unused->setClientGroup(exempt);
    // Ties items and line items to the Standard tax group, and through it to the rule above.
    auto *items = insert<MOItemGroup>();
    items->setName(QStringLiteral("Goods"));
    items->setTaxGroup(standard);

    // The main client, used by the invoice, the credit note, the project and the loose payment.
    // Its company name holds &, < and >, which XML must escape, and its comments mix \n, \r\n and
    // a tab.
    auto *client = insert<MOClient>();
    client->setNr(QStringLiteral("K-0007"));
    client->setCounterValue(7);
    client->setCompany(QStringLiteral("Müller & Söhne <GmbH>"));
    client->setIsCompany(true);
    client->setIsClient(true);
    client->setWebsite(QStringLiteral("https://example.org"));
    client->setTaxId(QStringLiteral("DE123"));
    client->setComments(QStringLiteral("line one\nline two\r\nwith\ttab"));
    client->setDueDays(14);
    client->setABUniqueID(QStringLiteral("AB-1"));
    client->setFormOfAddress(QStringLiteral("Dear Sirs"));
    client->setUseFormOfAddress(true);
    client->setTaxCalculationStrategy(1);
    client->setBankAccountNr(QStringLiteral("123"));
    client->setBankName(QStringLiteral("Bank"));
    client->setBankAccountOwner(QStringLiteral("Müller & Söhne"));
    client->setBankCode(QStringLiteral("37040044"));
    client->setBankSwiftBic(QStringLiteral("COBADEFFXXX"));
    client->setBankSepa(QStringLiteral("DE89370400440532013000"));
    client->setClientGroup(taxable);
    // Anna's title is an empty string, while Bert's last name below is a null QString, so the two
    // ways of having no text are both present.
    auto *anna = client->addNewClientContact();
    anna->setFirstName(QStringLiteral("Anna"));
    anna->setLastName(QStringLiteral("Müller"));
    anna->setSalutation(1);
    anna->setEmail(QStringLiteral("anna@example.org"));
    anna->setTitle(QStringLiteral("")); // empty, not absent
    auto *bert = client->addNewClientContact();
    bert->setFirstName(QStringLiteral("Bert"));
    bert->setLastName(QString());
    bert->setDepartment(QStringLiteral("Sales"));
    bert->setTitle(QStringLiteral("Dr."));
    bert->setSalutation(2);
    bert->setFax(QStringLiteral("+49 30 1"));
    bert->setMobile(QStringLiteral("+49 170 2"));
    bert->setPhone(QStringLiteral("+49 30 3"));
    // Bert is made the default contact although he was added second, so the default cannot simply
    // be the first contact.
    client->setDefaultContact(bert);
    // The second address, Store, becomes the default. Its recipient keeps leading and trailing
    // spaces, which should come through unchanged.
    auto *office = client->addNewAddress();
    office->setLabel(QStringLiteral("Office"));
    office->setStreetNr(QStringLiteral("Hauptstraße 1"));
    office->setZip(QStringLiteral("10115"));
    office->setCity(QStringLiteral("Berlin"));
    office->setState(QStringLiteral("BE"));
    office->setCountry(QStringLiteral("DE"));
    office->setABIdentifier(QStringLiteral("AB-1-A"));
    auto *store = client->addNewAddress();
    store->setLabel(QStringLiteral("Store"));
    store->setRecipient(QStringLiteral("  Receiving "));
    store->setStreetNr(QStringLiteral("Nebenweg 2"));
    client->setDefaultAddress(store);
    // The payment type comes from a static helper on the context, not from insert<T>().
    auto *transfer = MOPaymentType::insertPaymentType(*context);
    transfer->setName(QStringLiteral("Transfer"));
    // This payment is linked to the client but to no entry, and it is in USD while the client's
    // invoice is in EUR.
    auto *loose = insert<MOPayment>();
    loose->setAmount(dec("50"));
    loose->setPaymentDate(berlinMidnight(2021, 3, 27));
    loose->setSlip(QStringLiteral("S-1"));
    loose->setPaymentType(transfer);
    loose->setCurrency(dollar);
    loose->setClient(client);
    client->attributeValueForName(QStringLiteral("Region"), true)->setValue(QStringLiteral("North"));

    // A supplier that is not a client, and a third party with both flags set. Each has one contact
    // and one address with a single field filled.
    auto *supplier = insert<MOClient>();
    supplier->setNr(QStringLiteral("S-1"));
    supplier->setCompany(QStringLiteral("Supplier Ltd"));
    supplier->setIsSupplier(true);
    supplier->setIsClient(false);
    supplier->setTaxCalculationStrategy(2);
    supplier->addNewClientContact()->setLastName(QStringLiteral("Smith"));
    supplier->addNewAddress()->setLabel(QStringLiteral("Main"));
    auto *both = insert<MOClient>();
    both->setNr(QStringLiteral("B-1"));
    both->setIsSupplier(true);
    both->setIsClient(true);
    both->addNewClientContact()->setFirstName(QStringLiteral("Both"));
    both->addNewAddress()->setLabel(QStringLiteral("Home"));

    // An inactive project with a counter value, linked to the main client and used by the invoice.
    auto *project = insert<MOProject>();
    project->setNr(QStringLiteral("P-1"));
    project->setCounterValue(3);
    project->setName(QStringLiteral("Refit"));
    project->setIsActive(false);
    project->setClient(client);
    project->setRelatedFolder(QStringLiteral("/srv/refit"));
    project->setWebsite(QStringLiteral("https://refit.example.org"));
    project->setComments(QStringLiteral("Second floor"));
    project->attributeValueForName(QStringLiteral("Phase"), true)->setValue(QStringLiteral("2"));

    auto *hardware = insert<MOCategory>();
    hardware->setTitle(QStringLiteral("Hardware"));
    // Units are created by display string through a static helper. "pc" and "h" are used as unit1,
    // unit2 and unit3 on line items.
    auto *piece = MOUnit::insertUnitWithDisplayString(QStringLiteral("pc"), *context);
    auto *hour = MOUnit::insertUnitWithDisplayString(QStringLiteral("h"), *context);
    auto *screw = insert<MOItem>();
    screw->setNr(QStringLiteral("I-1"));
    screw->setCounterValue(41);
    screw->setTitle(QStringLiteral("Screw"));
    // The description contains the non-ASCII × sign.
    screw->setDesc(QStringLiteral("M4 × 20"));
    screw->setComments(QStringLiteral("Order in boxes"));
    screw->setPrice(dec("0.12"));
    screw->setCostPrice(dec("0.05"));
    screw->setUnit(piece);
    screw->setLabelColorIndex(3);
    screw->setCurrency(euro);
    screw->setItemGroup(items);
    screw->setCategory(hardware);
    // A stock record that links the screw to the supplier with a quantity of 1000.
    auto *stock = insert<MOStock>();
    stock->setDate(berlinMidnight(2021, 3, 29));
    stock->setQuantity(dec("1000"));
    stock->setSupplier(supplier);
    stock->setItem(screw);
    screw->attributeValueForName(QStringLiteral("Size"), true)->setValue(QStringLiteral("M4"));
    // An item with no unit, category or item group, priced in USD.
    auto *loner = insert<MOItem>();
    loner->setNr(QStringLiteral("I-2"));
    loner->setTitle(QStringLiteral("Without catalog"));
    loner->setPrice(dec("3"));
    loner->setCurrency(dollar);

    // The invoice type's counter is set to 13, while the invoice below has counter value 12.
    auto *invoiceType = MOEntryType::insertBuiltInEntryTypeForName(QStringLiteral("Invoice"), *context);
    invoiceType->setCounter(13);
    auto *creditType = MOEntryType::insertBuiltInEntryTypeForName(QStringLiteral("CreditNote"), *context);
    // A user-defined type created with false, like delivery. The receipt type is the one created
    // with true.
    auto *ownType = MOEntryType::insertEntryType(*context, false);
    ownType->setLabel(QStringLiteral("Work Report"));
    ownType->setCounter(5);
    ownType->setDueDays(10);
    // Across the three custom types, the stock modifier takes the values -1 and 1 and the balance
    // type takes 0, 1 and -1.
    ownType->setStockModifier(-1);
    ownType->setBalanceType(0);
    ownType->setSubject(QStringLiteral("Report"));
    // The number format is itself markup, so it has to be carried as text inside XML.
    ownType->setNumberFormat(QStringLiteral("<t><counter_4>counter</counter_4></t>"));
    ownType->setHeader(QStringLiteral("Work done"));
    ownType->setFooter(QStringLiteral("Signed"));
    ownType->setEmailSubject(QStringLiteral("Your report"));
    ownType->setEmailBody(QStringLiteral("Attached."));
    ownType->setUsesCostPrices(true);
    auto *receipt = MOEntryType::insertEntryType(*context, true);
    receipt->setLabel(QStringLiteral("Receipt"));
    receipt->setDueDays(0);
    receipt->setBalanceType(1);
    auto *delivery = MOEntryType::insertEntryType(*context, false);
    delivery->setLabel(QStringLiteral("Goods In"));
    delivery->setDueDays(7);
    delivery->setStockModifier(1);
    delivery->setBalanceType(-1);

    // The invoice fills every date field. Emailed and printed times are not at midnight, and 01:30
    // on 28 March 2021 falls just before Berlin's switch to summer time at 02:00 that day.
    auto *invoice = insert<MOEntry>();
    invoice->setEntryType(invoiceType);
    invoice->setNr(QStringLiteral("R-0012"));
    invoice->setCounterValue(12);
    invoice->setCcounterValue(1);
    invoice->setEntryDate(berlinMidnight(2021, 3, 27));
    invoice->setDueDate(berlinMidnight(2021, 3, 29));
    invoice->setSentDate(berlinMidnight(2021, 3, 28));
    invoice->setActionDateFrom(berlinMidnight(2021, 3, 1));
    invoice->setActionDateTo(berlinMidnight(2021, 3, 31));
    invoice->setEmailedAt(QDateTime(QDate(2021, 3, 28), QTime(14, 5, 9), QTimeZone("Europe/Berlin")));
    invoice->setPrintedAt(QDateTime(QDate(2021, 3, 28), QTime(1, 30), QTimeZone("Europe/Berlin")));
    invoice->setCurrencyFetchedAt(berlinMidnight(2021, 3, 26));
    invoice->setPcounterValue(2);
    invoice->setFooter(QStringLiteral("Footer"));
    invoice->setComments(QStringLiteral("Paid in part"));
    invoice->setClient(client);
    invoice->setContact(anna);
    invoice->setAddress(office);
    invoice->setProject(project);
    invoice->setClientGroup(taxable);
    invoice->setSubject(QStringLiteral("<t>Invoice</t>"));
    invoice->setHeader(QStringLiteral("Header"));
    invoice->setCurrency(euro);
    invoice->setCurrencyRate(dec("1"));
    invoice->setDiscountRate(dec("2.5"));
    invoice->setCalculatesWithTax(true);
    invoice->setRecurringMode(QStringLiteral("weekly"));
    invoice->setRecurringPeriod(2);
    invoice->setStatus(1);
    invoice->setRequiredPayment(dec("100"));
    invoice->setRequiredPaymentIncAC(false);
    // Each spec refers to one of MOLineItem's type constants. A null title means the line gets no
    // title at all, as for the note and the page break.
    const struct {
        const QString &type;
        const char *title;
    } lines[] = {
        {MOLineItem::kTitle, "Parts"},   {MOLineItem::kItem, "Screws"}, {MOLineItem::kNote, nullptr},
        {MOLineItem::kSubtotal, "Sum"},  {MOLineItem::kPagebreak, nullptr},
        {MOLineItem::kAdditionalCost, "Shipping"},
    };
    // Order numbers follow the array, so Parts is 0 and Shipping is 5.
    int order = 0;
    for (const auto &spec : lines) {
        auto *line = insert<MOLineItem>();
        line->setType(spec.type);
        line->setOrder(order++);
        if (spec.title)
            line->setTitle(QString::fromUtf8(spec.title));
        line->setEntry(invoice);
        if (spec.type == MOLineItem::kNote)
            line->setDesc(QStringLiteral("Thank you"));
        // Only the item line sets both quantities with usesSecondQuantity true, plus a third unit,
        // a discount, the screw, the item group and an attribute.
        if (spec.type == MOLineItem::kItem) {
            line->setItemNr(QStringLiteral("I-1"));
            line->setQuantity1(dec("3"));
            line->setUnit1(piece);
            line->setUsesSecondQuantity(true);
            line->setQuantity2(dec("2.5"));
            line->setUnit2(hour);
            line->setUnit3(piece);
            line->setPrice(dec("0.12"));
            line->setCostPrice(dec("0.05"));
            line->setDiscountRate(dec("10"));
            line->setActionDate(berlinMidnight(2021, 3, 29));
            line->setItem(screw);
            line->setItemGroup(items);
            line->setDesc(QStringLiteral("Stainless"));
            line->attributeValueForName(QStringLiteral("Batch"), true)->setValue(QStringLiteral("B7"));
        }
        // The additional cost carries a price and an item group but no quantity or item.
        if (spec.type == MOLineItem::kAdditionalCost) {
            line->setPrice(dec("4.90"));
            line->setItemGroup(items);
            line->attributeValueForName(QStringLiteral("Carrier"), true)->setValue(QStringLiteral("Post"));
        }
    }
    // An outgoing euro payment of 10 attached to the invoice, as opposed to the loose USD payment.
    auto *paid = insert<MOPayment>();
    paid->setAmount(dec("10"));
    paid->setPaymentDate(berlinMidnight(2021, 3, 29));
    paid->setIsOutgoing(true);
    paid->setPaymentType(transfer);
    paid->setCurrency(euro);
    paid->setClient(client);
    paid->setEntry(invoice);
    invoice->attributeValueForName(QStringLiteral("Order"), true)->setValue(QStringLiteral("PO-9"));

    // A credit note dated 31 October 2021, the day Berlin returns to winter time. The invoice
    // lists it as a destination entry.
    auto *credit = insert<MOEntry>();
    credit->setEntryType(creditType);
    credit->setNr(QStringLiteral("G-1"));
    credit->setClient(client);
    credit->setCurrency(euro);
    credit->setCurrencyRate(dec("1"));
    credit->setEntryDate(berlinMidnight(2021, 10, 31));
    credit->setStatus(2);
    invoice->addDestinationEntry(credit);

    // The report's client is the supplier, and its currency rate equals the USD exchange rate,
    // 1.0825.
    auto *report = insert<MOEntry>();
    report->setEntryType(ownType);
    report->setNr(QStringLiteral("W-4"));
    report->setCounterValue(4);
    report->setClient(supplier);
    report->setCurrency(dollar);
    report->setCurrencyRate(dec("1.0825"));
    // A line that does not use its second quantity: the file carries no second quantity for it.
    auto *hours = insert<MOLineItem>();
    hours->setType(MOLineItem::kItem);
    hours->setOrder(0);
    hours->setTitle(QStringLiteral("Fitting"));
    // usesSecondQuantity is never set here, even though quantity2 and unit2 hold values.
    hours->setQuantity1(dec("4"));
    hours->setUnit1(hour);
    hours->setQuantity2(dec("9"));
    hours->setUnit2(piece);
    hours->setEntry(report);

    auto *goodsIn = insert<MOEntry>();
    goodsIn->setEntryType(delivery);
    goodsIn->setNr(QStringLiteral("GI-1"));
    goodsIn->setClient(supplier);
    goodsIn->setCurrency(euro); // no rate, as a document made in the application has none

    // The receipt entry has no number, and its cash payment has no payment date.
    auto *slip = insert<MOEntry>();
    slip->setEntryType(receipt);
    slip->setClient(both);
    slip->setCurrency(euro);
    slip->setCurrencyRate(dec("1"));
    auto *cash = insert<MOPayment>();
    cash->setAmount(dec("7.5"));
    cash->setPaymentType(transfer);
    cash->setCurrency(euro);
    cash->setClient(both);
    cash->setEntry(slip);
    // An attachable document's lines are not part of the file.
    auto *attached = insert<MOLineItem>();
    attached->setType(MOLineItem::kNote);
    attached->setOrder(0);
    attached->setDesc(QStringLiteral("Scanned receipt"));
    attached->setEntry(slip);
}
