// Hand-filled data sources for the layouts a new database starts with: an invoice with discount, two
// taxes and a payment, a reminder, an account statement in two currencies and one of each report. The
// values are plain records (QVariantMap), as the data-source providers will hand over model objects.
#pragma once

#include "Layout/DataSources/ILDataSource.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/Foundation/DecimalFormatter.h"

#include <QDateTime>
#include <QVariantMap>

#include <memory>

namespace ShippedLayoutSamples {

// Parses a Latin-1 literal into a Decimal inside a QVariant, so sample amounts stay exact
// decimals; for example, amount("1762.48").
inline QVariant amount(const char *text)
{
    return QVariant::fromValue(Decimal::fromString(QString::fromLatin1(text)));
}

// Every sample date gets the same time of 10:00, so values differ only by day.
inline QVariant day(int year, int month, int dayOfMonth)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(10, 0));
}

// A currency formatter for a locale and a currency code. The shared pointer lets one formatter be
// set on several rows or on a whole source.
inline std::shared_ptr<const DecimalFormatter> currencyFormatter(const char *locale, const char *code)
{
    auto formatter = std::make_shared<DecimalFormatter>(QLatin1String(locale), DecimalFormatter::Style::Currency);
    formatter->setCurrencyCode(QLatin1String(code));
    return formatter;
}

// Registered under the key "me" by every fill function below.
inline QVariantMap storeOwner()
{
    return { { "company", "Harbour Lane Studio" },
             { "firstName", "Mara" },
             { "lastName", "Lindqvist" },
             { "street_nr", "14 Harbour Lane" },
             { "zip", "BS1 4RW" },
             { "city", "Bristol" },
             { "phone", "+44 117 496 0123" },
             { "email", "hello@harbourlane.example" } };
}

// Reached only through client() as its defaultAddress.
inline QVariantMap address()
{
    return { { "recipient", "Fernwood Bakery Ltd" },
             { "streetNr", "7 Mill Street" },
             { "zip", "BA1 1AA" },
             { "city", "Bath" },
             { "country", "United Kingdom" } };
}

// The balances agree: a total of 8420.50 minus 7000 paid leaves the 1420.50 open balance. Each
// call builds a new map, so repeated clients are equal, separate copies.
inline QVariantMap client()
{
    return { { "nr", "K-1042" },
             { "primaryName", "Fernwood Bakery Ltd" },
             { "secondaryName", "Jonas Weber" },
             { "defaultAddress", address() },
             { "nativeTotal", amount("8420.50") },
             { "nativeTotalPaid", amount("7000") },
             { "nativeOpenBalance", amount("1420.50") } };
}

// Quantity and unit stay preformatted text, while price and total become Decimals through amount.
inline QVariantMap lineItem(int position, const char *title, const char *desc, const char *quantity, const char *unit,
                            const char *price, const char *total)
{
    return { { "position", position },          { "title", title },     { "desc", desc },
             { "formattedQuantity", quantity }, { "unitString", unit }, { "price", amount(price) },
             { "total", amount(total) } };
}

// An invoice of `lines` design hours (the first four with their own titles) plus a title, a note and an
// additional cost, with 5 % discount, two tax groups and one payment.
inline void fillInvoice(ILDataSource &source, int lines = 4, const char *typeLabel = "Invoice")
{
    // With the default of four lines, 4 × 608.00 = 2432.00, and less 5 % (121.60) gives the net of
    // 2310.40. Gross 2762.48 is net plus tax 452.08. Minus the 1000 paid, it leaves the requested
    // charge of 1762.48, which is also added as filteredOpenBalance. These totals are fixed and do
    // not follow the lines argument.
    const QVariantMap entry {
        { "nr", "2024-0117" },
        { "entryType", QVariantMap { { "label", typeLabel } } },
        { "entryDate", day(2024, 3, 14) },
        { "dueDate", day(2024, 3, 28) },
        { "resolvedFormattedAddress", "Fernwood Bakery Ltd\nAttn. Jonas Weber\n7 Mill Street\nBath BA1 1AA" },
        { "resolvedSubject", "Website redesign, phase 2" },
        { "resolvedHeader", "Thank you for your order. As agreed, we invoice the following work:" },
        { "resolvedConditionText", "Payable within 14 days of the invoice date without deduction." },
        { "resolvedFooter", "Kind regards,\nMara Lindqvist" },
        { "discountRate", amount("5") },
        { "discount", amount("121.60") },
        { "net", amount("2310.40") },
        { "tax", amount("452.08") },
        { "gross", amount("2762.48") },
        { "totalPaid", amount("1000") },
        { "requiredPayment", amount("100") },
        { "requestedCharge", amount("1762.48") },
        { "currency", QVariantMap { { "code", "GBP" } } },
        { "sourceEntry", QVariantMap { { "nr", "2024-0098" }, { "entryDate", day(2024, 2, 1) } } },
    };
    // Set on the whole source; unlike the statement and the catalogue, payments and documents
    // reports, no row here gets its own formatter.
    source.setNumberFormatter(currencyFormatter("en_GB", "GBP"));
    source.addValue(storeOwner(), "me");
    source.addValue(day(2024, 3, 14), "date");
    source.addValue(entry, "entry");
    source.addValue(client(), "client");
    source.addValue(amount("1762.48"), "filteredOpenBalance");

    // The lead row carries no values, so only its template decides what it shows.
    source.addRowWithID("Lead", {}, ILDataSourceRow::Lead);
    // Rows come out in the order they are added: title, lines, note, discount, net, additional
    // cost, taxes, total, payment and balances.
    source.addItemRowWithID("Title", { { "item", QVariantMap { { "title", "Design" } } } });
    const char *titles[]
        = { "Discovery workshop", "Wireframes for eight page types", "Visual design system", "Responsive templates" };
    for (int i = 1; i <= lines; ++i) {
        const QVariantMap item = lineItem(i, i <= 4 ? titles[i - 1] : "Design hours",
                                          i == 2 ? "Home, product list, product page, cart, checkout, account, blog "
                                                   "and contact; two rounds of revisions included."
                                                 : "",
                                          "8", "h", "76.00", "608.00");
        // Each line is given under both "item" and "line", so a template may read either path.
        source.addItemRowWithID("Item", { { "item", item }, { "line", item } });
    }
    source.addItemRowWithID("Note", { { "item", QVariantMap { { "title", "Hosting is invoiced separately." } } } });
    source.addSummaryRowWithID("Discount");
    source.addSummaryRowWithID("NetTotal");
    // The additional cost has position 0, an empty unit and a zero total.
    const QVariantMap shipping = lineItem(0, "Printed style guide, courier", "", "1", "", "0", "0.00");
    source.addItemRowWithID("AdditionalCost", { { "item", shipping }, { "line", shipping } });
    // Two Tax summary rows share one ID, one per tax group: 20 % of 2190.40 is 438.08, and 5 % of
    // 120.00 is 6.00.
    source.addRowWithID("Tax",
                        { { "item",
                            QVariantMap { { "title", "VAT" },
                                          { "taxRate", amount("20") },
                                          { "net", amount("2190.40") },
                                          { "amount", amount("438.08") } } } },
                        ILDataSourceRow::Summary);
    source.addRowWithID("Tax",
                        { { "item",
                            QVariantMap { { "title", "VAT reduced" },
                                          { "taxRate", amount("5") },
                                          { "net", amount("120.00") },
                                          { "amount", amount("6.00") } } } },
                        ILDataSourceRow::Summary);
    source.addSummaryRowWithID("Total");
    // The payment is given under the key "payment" rather than "item".
    source.addRowWithID("Payment",
                        { { "payment",
                            QVariantMap { { "paymentDate", day(2024, 3, 1) },
                                          { "amount", amount("1000") },
                                          { "paymentType", QVariantMap { { "name", "Bank transfer" } } } } } },
                        ILDataSourceRow::Summary);
    source.addSummaryRowWithID("TotalPaid");
    source.addSummaryRowWithID("OpenBalance");
    source.addSummaryRowWithID("EndNote");
}

// A document record for statements and reports. The gross amount appears again under debit, and
// credit is zero.
inline QVariantMap document(const char *nr, int dayOfMonth, const char *net, const char *tax, const char *gross,
                            const char *open)
{
    return { { "nr", nr },
             { "entryDate", day(2024, 3, dayOfMonth) },
             { "entryType", QVariantMap { { "label", "Invoice" } } },
             { "client", client() },
             { "net", amount(net) },
             { "tax", amount(tax) },
             { "gross", amount(gross) },
             { "openBalance", amount(open) },
             { "debit", QVariantMap { { "gross", amount(gross) } } },
             { "credit", QVariantMap { { "gross", amount("0") } } } };
}

// A payment record: incoming and balancer carry the paid amount, and outgoing carries zero.
inline QVariantMap payment(const char *entryNr, int dayOfMonth, const char *paid)
{
    return { { "paymentDate", day(2024, 3, dayOfMonth) },
             { "amount", amount(paid) },
             { "slip", "TX-88" },
             { "paymentType", QVariantMap { { "name", "Bank transfer" } } },
             { "entry", QVariantMap { { "nr", entryNr } } },
             { "client", client() },
             { "incoming", QVariantMap { { "amount", amount(paid) } } },
             { "outgoing", QVariantMap { { "amount", amount("0") } } },
             { "balancer", QVariantMap { { "amount", amount(paid) } } } };
}

// An account statement with one block of rows per currency. Each row gets its own formatter, so
// GBP and EUR amounts are formatted in their own locale.
inline void fillStatement(ILDataSource &source)
{
    source.addValue(storeOwner(), "me");
    source.addValue(day(2024, 3, 31), "date");
    source.addValue(client(), "client");
    source.addRowWithID("Lead", {}, ILDataSourceRow::Lead);
    const struct
    {
        const char *code;
        const char *locale;
    } currencies[] = { { "GBP", "en_GB" }, { "EUR", "de_DE" } };
    for (const auto &currency : currencies) {
        const auto formatter = currencyFormatter(currency.locale, currency.code);
        // In each currency, 1200 is invoiced and 500 paid, leaving 700. These are the same figures
        // the Total row writes as totalDebit, totalCredit and openBalance.
        const QVariantMap invoice = document(currency.code == QLatin1String("GBP") ? "2024-0101" : "2024-0102", 2,
                                             "1000", "200", "1200", "700");
        // payment takes a C string, so the entry number goes back through QString to UTF-8. The
        // temporary byte array lasts until the end of this statement, which covers the call.
        const QVariantMap paid = payment(invoice.value("nr").toString().toUtf8().constData(), 20, "500");
        source
            .addItemRowWithID("EntryItem",
                              { { "entry", invoice }, { "item", QVariantMap { { "currentAmount", amount("1200") } } } })
            ->setNumberFormatter(formatter);
        source
            .addItemRowWithID("PaymentItem",
                              { { "payment", paid }, { "item", QVariantMap { { "currentAmount", amount("700") } } } })
            ->setNumberFormatter(formatter);
        source
            .addItemRowWithID("Total",
                              { { "totals",
                                  QVariantMap { { "totalDebit", amount("1200") },
                                                { "totalCredit", amount("500") },
                                                { "openBalance", amount("700") } } },
                                { "payments", QVariantList { paid } },
                                { "entries", QVariantList { invoice } },
                                { "currency", QVariantMap { { "code", currency.code } } } })
            ->setNumberFormatter(formatter);
    }
    // One EndNote summary row closes the statement after both currency blocks.
    source.addSummaryRowWithID("EndNote");
}

inline QVariantMap report(const char *title)
{
    // The report period runs from the first to the last day of one month.
    return { { "title", title }, { "fromDate", day(2024, 3, 1) }, { "toDate", day(2024, 3, 31) } };
}

inline void fillPaymentsReport(ILDataSource &source)
{
    source.addValue(storeOwner(), "me");
    source.addValue(day(2024, 3, 31), "date");
    source.addValue(report("Payments in March"), "report");
    source.addRowWithID("Lead", {}, ILDataSourceRow::Lead);
    const auto formatter = currencyFormatter("en_GB", "GBP");
    // Two payments on different entries, grouped under one Title row whose count of 2 matches
    // them.
    const QVariantList payments { payment("2024-0101", 4, "500"), payment("2024-0105", 12, "1250.75") };
    source.addItemRowWithID("Title", { { "item", QVariantMap { { "title", "Bank transfer" }, { "count", 2 } } } });
    source
        .addItemRowWithID(
            "Item", { { "payment", payments[0] }, { "item", QVariantMap { { "currentAmount", amount("500") } } } })
        ->setNumberFormatter(formatter);
    source
        .addItemRowWithID(
            "Item", { { "payment", payments[1] }, { "item", QVariantMap { { "currentAmount", amount("1750.75") } } } })
        ->setNumberFormatter(formatter);
    // The Total row receives the whole payment list rather than a sum, along with the currency
    // code.
    source.addItemRowWithID("Total", { { "payments", payments }, { "currency", QVariantMap { { "code", "GBP" } } } })
        ->setNumberFormatter(formatter);
    source.addSummaryRowWithID("EndNote");
}

// Two invoices get one Item row each. After them come a Tax row and a Total summary row, both
// given the whole entry list. This report adds no EndNote row.
inline void fillDocumentsReport(ILDataSource &source)
{
    source.addValue(storeOwner(), "me");
    source.addValue(day(2024, 3, 31), "date");
    source.addValue(report("Invoices in March"), "report");
    source.addRowWithID("Lead", {}, ILDataSourceRow::Lead);
    const auto formatter = currencyFormatter("en_GB", "GBP");
    const QVariantList entries { document("2024-0101", 2, "1000", "200", "1200", "700"),
                                 document("2024-0105", 9, "2500", "500", "3000", "0") };
    for (const QVariant &entry : entries)
        source.addItemRowWithID("Item", { { "entry", entry } })->setNumberFormatter(formatter);
    // balancedTax 700 is the two documents' tax, 200 + 500.
    source
        .addItemRowWithID("Tax",
                          { { "item", QVariantMap { { "balancedTax", amount("700") } } },
                            { "taxGroup", QVariantMap { { "name", "Standard rate" } } },
                            { "entries", entries } })
        ->setNumberFormatter(formatter);
    source.addRowWithID("Total", { { "entries", entries } }, ILDataSourceRow::Summary)->setNumberFormatter(formatter);
}

inline void fillCatalogReport(ILDataSource &source)
{
    source.addValue(storeOwner(), "me");
    source.addValue(day(2024, 3, 31), "date");
    source.addValue(QVariantMap { { "title", "Catalogue" } }, "report");
    source.addRowWithID("Lead", {}, ILDataSourceRow::Lead);
    const auto formatter = currencyFormatter("en_GB", "GBP");
    QVariantList items;
    for (const char *title : { "Discovery workshop", "Design hour", "Style guide print" }) {
        // All three items share the number, price, unit and stock; only the titles differ.
        const QVariantMap item { { "nr", "A-100" },
                                 { "title", title },
                                 { "desc", "" },
                                 { "price", amount("76") },
                                 { "unit", QVariantMap { { "displayString", "h" } } },
                                 { "sumOfAvailableItemsInStock", amount("12") } };
        items.append(item);
    }
    // The Title row's count of 3 matches the items added after it.
    source.addItemRowWithID("Title", { { "item", QVariantMap { { "title", "Services" }, { "count", 3 } } } });
    for (const QVariant &item : items)
        source.addItemRowWithID("Item", { { "item", item } })->setNumberFormatter(formatter);
    source.addItemRowWithID("Total", { { "items", items }, { "currency", QVariantMap { { "code", "GBP" } } } })
        ->setNumberFormatter(formatter);
    source.addSummaryRowWithID("EndNote");
}

inline void fillClientsReport(ILDataSource &source)
{
    // Uses a source-wide formatter instead of per-row ones.
    source.setNumberFormatter(currencyFormatter("en_GB", "GBP"));
    source.addValue(storeOwner(), "me");
    source.addValue(day(2024, 3, 31), "date");
    source.addValue(QVariantMap { { "title", "Clients with open balances" } }, "report");
    const QVariantList clients { client(), client() };
    // The client list is registered as the value "clients" and is also added as one Item row per
    // client below.
    source.addValue(clients, "clients");
    source.addRowWithID("Lead", {}, ILDataSourceRow::Lead);
    for (const QVariant &one : clients)
        source.addItemRowWithID("Item", { { "client", one } });
    source.addSummaryRowWithID("Total");
    source.addSummaryRowWithID("EndNote");
}

} // namespace ShippedLayoutSamples
