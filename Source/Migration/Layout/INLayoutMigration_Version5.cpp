/*
 * Upgrades a layout's placeholders and table rows to layout format version 5, and registers that
 * upgrade with the layout migration manager. runMigrationForLayout first makes the renames that
 * apply to every layout. It then runs the step for the layout's scope (document, statement or
 * payments, document list, or catalogue), then the report fields, and last aligns value types and
 * titles with the placeholder catalogue. Each step combines the editing helpers: full-path
 * replacements, object key renames, and key path renames under one object key. Their order
 * matters, because later calls match the paths that earlier calls produced. Row steps look rows up
 * by ID, skip rows that are absent, and end with a reorder that drops every row not listed.
 */
#include "Migration/Layout/INLayoutMigration_Version5.h"

#include "Layout/Migration/INLayoutMigrationManager.h"
#include "Layout/Placeholders/ILPlaceholderCatalog.h"
#include "Layout/Placeholders/ILPlaceholderCatalogBinding.h"
#include "Migration/Layout/ILLayoutMigrationEditing.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/Migration/MigrationLog.h"

#include <mutex>

using namespace ILLayoutMigrationEditing;

namespace {

// The version number this migration is registered under.
constexpr qint64 kVersion = 5;

// A path that names an object and no key path ("–" in the tables of the layout format).
QStringList objectOnly(const char *objectKeyPath)
{
    // With only one element, replaceObjectAndKeyPaths gives the placeholder a null key path.
    return { QString::fromLatin1(objectKeyPath) };
}

QStringList objectAndKey(const char *objectKeyPath, const char *keyPath)
{
    return { QString::fromLatin1(objectKeyPath), QString::fromLatin1(keyPath) };
}

// The row of that ID, or null: a step naming a row the layout lacks does nothing.
ILTableRowGraphic *row(ILLayout &layout, const char *rowID)
{
    return layout.tableRowForRowID(QString::fromLatin1(rowID)).get();
}

template<class Operation> void onRow(ILLayout &layout, const char *rowID, Operation operation)
{
    if (ILTableRowGraphic *found = row(layout, rowID))
        operation(*found);
}

// Old keys that held a sign-flipped value: their placeholders now read the value itself and flip it.
bool isNegatedKey(const QString &key)
{
    return key == QLatin1String("negatedAmount") || key == QLatin1String("negatedTotalPaid");
}

} // namespace

void INLayoutMigration_Version5::registerMigration()
{
    // call_once means that repeated registration adds the factory to the manager only once.
    static std::once_flag once;
    std::call_once(once, [] {
        INLayoutMigrationManager::sharedManager().addMigrationClass(
            [] { return std::make_unique<INLayoutMigration_Version5>(); }, kVersion);
    });
}

bool INLayoutMigration_Version5::runMigrationForLayout(ILLayout &layout, Error *)
{
    // The common renames run before the scope step, and fixPlaceholderDefaults runs last so that
    // it looks up the final paths. A scope not named here gets only the common steps and the
    // report fields. The error is never set, and the answer is always true.
    migrateEveryLayout(layout);
    const QString &scope = layout.scope();
    if (scope == QLatin1String("Entry"))
        migrateDocumentLayout(layout);
    else if (scope == QLatin1String("StatementReport") || scope == QLatin1String("PaymentsReport"))
        migrateStatementOrPaymentsLayout(layout);
    else if (scope == QLatin1String("EntriesReport"))
        migrateDocumentListLayout(layout);
    else if (scope == QLatin1String("CatalogReport"))
        migrateCatalogLayout(layout);
    migrateReportFields(layout);
    fixPlaceholderDefaults(layout);
    return true;
}

void INLayoutMigration_Version5::migrateEveryLayout(ILLayout &layout)
{
    editPlaceholders(layout, [](std::shared_ptr<ILPlaceholder> &placeholder) {
        const QString path = placeholder->fullPath();
        if (path == QLatin1String("me.custom1") || path == QLatin1String("me.custom2")) {
            // The store owner's free fields became custom fields.
            const QString title = path.endsWith(QLatin1Char('1')) ? QStringLiteral("Custom 1") : QStringLiteral("Custom 2");
            // A new attribute placeholder on "me" replaces the old one, so no other setting of the
            // old placeholder carries over.
            placeholder = ILPlaceholder::placeholderWithAttributeName(localizedAppString(title), QStringLiteral("me"));
            return true;
        }
        // A negated key becomes the plain one with the placeholder's negation turned round, wherever it
        // stands: renaming it only in some rows would flip the sign of the others.
        if (placeholder->type() != ILPlaceholder::KeyPathType)
            return false;
        QStringList components = placeholder->keyPath().split(QLatin1Char('.'));
        if (components.isEmpty() || !isNegatedKey(components.last()))
            return false;
        // Only the last component changes. For example, "payment.negatedTotalPaid" with negation
        // off becomes "TotalPaid" once the prefix is cut, then "totalPaid" once the first letter
        // is lowered. The result is "payment.totalPaid" with negation on.
        QString &key = components.last();
        key = key.mid(int(qstrlen("negated")));
        key[0] = key[0].toLower();
        placeholder->setKeyPath(components.join(QLatin1Char('.')));
        placeholder->setNegateValue(!placeholder->negateValue());
        return true;
    });
}

void INLayoutMigration_Version5::migrateDocumentLayout(ILLayout &layout)
{
    // These full-path replacements must run before "object" is renamed to "entry", because they
    // match the old "object." paths. For example, "object.resolvedFormattedAddress" ends with
    // object key "entry.contact" and key "resolvedFormattedAddress".
    replaceObjectAndKeyPaths(layout, {
        { QStringLiteral("object.client"), objectOnly("entry.client") },
        { QStringLiteral("object.project"), objectOnly("entry.project") },
        { QStringLiteral("object.referenceEntry"), objectOnly("entry.sourceEntry") },
        { QStringLiteral("object.resolvedFormattedAddress"), objectAndKey("entry.contact", "resolvedFormattedAddress") },
        { QStringLiteral("filteredOpenBalance"), objectOnly("entry.dueBalance") },
    });
    // Every remaining placeholder on "object" moves to "entry". The key path renames below need
    // this, because they match only object key "entry".
    replacePlaceholderObjectKeys(layout, { { QStringLiteral("object"), QStringLiteral("entry") } });
    const QString entry = QStringLiteral("entry");
    // For example, "entry.totalTax" becomes "entry.tax", and "entry.referenceEntry.documentLabel"
    // becomes "entry.sourceEntry.entryType.label".
    replaceKeyPaths(layout,
                    {
                        { QStringLiteral("documentLabel"), QStringLiteral("entryType.label") },
                        { QStringLiteral("totalPriceIncludingTax"), QStringLiteral("gross") },
                        { QStringLiteral("totalPriceExcludingTaxWithoutDiscount"), QStringLiteral("subtotal") },
                        { QStringLiteral("totalPriceExcludingTax"), QStringLiteral("net") },
                        { QStringLiteral("totalTax"), QStringLiteral("tax") },
                        { QStringLiteral("totalTaxableNetPrice"), QStringLiteral("taxableNet") },
                        { QStringLiteral("totalNonTaxablePrice"), QStringLiteral("nonTaxableNet") },
                        { QStringLiteral("localeObject.currencyCode"), QStringLiteral("currency.code") },
                        { QStringLiteral("localeObject.currencyName"), QStringLiteral("currency.name") },
                        { QStringLiteral("referenceEntry.nr"), QStringLiteral("sourceEntry.nr") },
                        { QStringLiteral("referenceEntry.documentLabel"), QStringLiteral("sourceEntry.entryType.label") },
                        { QStringLiteral("referenceEntry.sentDate"), QStringLiteral("sourceEntry.sentDate") },
                        { QStringLiteral("referenceEntry.entryDate"), QStringLiteral("sourceEntry.entryDate") },
                        { QStringLiteral("referenceEntry.dueDate"), QStringLiteral("sourceEntry.dueDate") },
                        { QStringLiteral("referenceEntry.actionDateFrom"), QStringLiteral("sourceEntry.actionDateFrom") },
                        { QStringLiteral("referenceEntry.actionDateTo"), QStringLiteral("sourceEntry.actionDateTo") },
                        { QStringLiteral("header"), QStringLiteral("resolvedHeader") },
                        { QStringLiteral("footer"), QStringLiteral("resolvedFooter") },
                    },
                    entry);
    // In this order: the old rate ends on "discountRate", the old amount on "discount".
    replaceKeyPaths(layout, { { QStringLiteral("discount"), QStringLiteral("discountRate") } }, entry);
    replaceKeyPaths(layout, { { QStringLiteral("totalDiscount"), QStringLiteral("discount") } }, entry);

    onRow(layout, "Payment", [](ILTableRowGraphic &payment) {
        // Each old payment path maps onto object "payment". For example,
        // "item.payment.paymentTypeName" becomes object "payment" with key "paymentType.name".
        replaceObjectAndKeyPaths(payment, {
            { QStringLiteral("item.payment.paymentTypeName"), objectAndKey("payment", "paymentType.name") },
            { QStringLiteral("item.payment.paymentDate"), objectAndKey("payment", "paymentDate") },
            { QStringLiteral("item.payment.amount"), objectAndKey("payment", "amount") },
            { QStringLiteral("item.payment.slip"), objectAndKey("payment", "slip") },
        });
    });
    const QString item = QStringLiteral("item");
    // The Item and AdditionalCost rows share these renames under "item". Among them, the old "tax"
    // placeholder now shows the item group's name.
    for (const ILLayout::RowPtr &itemRow : tableRowsForRowIDs(layout, { QStringLiteral("Item"), QStringLiteral("AdditionalCost") })) {
        replaceKeyPaths(*itemRow,
                        { { QStringLiteral("totalPrice"), QStringLiteral("total") },
                          { QStringLiteral("totalRebateAmount"), QStringLiteral("discount") },
                          { QStringLiteral("rebate"), QStringLiteral("discountRate") },
                          { QStringLiteral("tax"), QStringLiteral("itemGroup.name") },
                          { QStringLiteral("unit"), QStringLiteral("unit1.displayString") } },
                        item);
    }
    onRow(layout, "Subtotal", [&](ILTableRowGraphic &subtotal) {
        replaceKeyPaths(subtotal, { { QStringLiteral("totalPrice"), QStringLiteral("sumOfPreviousTotals") } }, item);
    });
    onRow(layout, "Lead", [&](ILTableRowGraphic &lead) {
        // The key path is renamed while the object key is still "item", since replaceKeyPaths
        // matches on it. Only then does the placeholder move to "entry", so "item.lead" ends as
        // "entry.resolvedHeader".
        replaceKeyPaths(lead, { { QStringLiteral("lead"), QStringLiteral("resolvedHeader") } }, item);
        replacePlaceholderObjectKeys(lead, { { item, entry } });
    });
    onRow(layout, "EndNote", [&](ILTableRowGraphic &endNote) {
        replaceKeyPaths(endNote, { { QStringLiteral("endNote"), QStringLiteral("resolvedFooter") } }, item);
        replacePlaceholderObjectKeys(endNote, { { item, entry } });
    });
    // Rows whose IDs are not listed are removed from the layout, and the listed rows take this
    // order.
    reorderTableRows(layout, { "Lead", "Header", "Title", "Item", "Note", "Subtotal", "Discount", "NetTotal", "Tax",
                               "Total", "AdditionalCost", "TotalPaid", "Payment", "OpenBalance", "RequiredPayment",
                               "EndNote" });
    adjustGraphicBoundsToConstraints(layout);
}

void INLayoutMigration_Version5::migrateStatementOrPaymentsLayout(ILLayout &layout)
{
    // Statement and payments layouts share the client and date edits. After that, their item and
    // total rows are handled differently.
    const bool statement = layout.scope() == QLatin1String("StatementReport");
    // This runs first and handles "object.client" with no key path. The prefix editor below
    // matches only "object.client." followed by a key.
    replaceObjectAndKeyPaths(layout, { { QStringLiteral("object.client"), objectOnly("client") } });
    editPlaceholders(layout, [](std::shared_ptr<ILPlaceholder> &placeholder) {
        const QString path = placeholder->fullPath();
        // The new key path is whatever follows the prefix. For example, "object.address.street"
        // becomes object "client.defaultAddress" with key "street".
        const std::pair<const char *, const char *> prefixes[] = {
            { "object.client.", "client" },
            { "object.address.", "client.defaultAddress" },
            { "object.contact.", "client.defaultContact" },
        };
        for (const auto &[prefix, objectKeyPath] : prefixes) {
            if (path.startsWith(QLatin1String(prefix))) {
                placeholder->setObjectKeyPath(QString::fromLatin1(objectKeyPath));
                placeholder->setKeyPath(path.mid(int(qstrlen(prefix))));
                return true;
            }
        }
        // The report date is read from the page.
        if (path == QLatin1String("date")) {
            placeholder->setObjectKeyPath(QStringLiteral("page"));
            placeholder->setKeyPath(QStringLiteral("date"));
            return true;
        }
        return false;
    });
    adjustGraphicBoundsToConstraints(layout);

    const QString item = QStringLiteral("item");
    if (statement) {
        if (ILLayout::RowPtr itemRow = layout.tableRowForRowID(QStringLiteral("Item"))) {
            // The copy is taken before the payment renames further down, so it still carries the
            // old "item." paths that its own entry map matches. The original row goes on serving
            // payments as "PaymentItem", and the copy lists entries as "EntryItem".
            auto entryItem = std::dynamic_pointer_cast<ILTableRowGraphic>(itemRow->copy());
            itemRow->setRowID(QStringLiteral("PaymentItem"));
            if (entryItem) {
                entryItem->setRowID(QStringLiteral("EntryItem"));
                replaceObjectAndKeyPaths(*entryItem, {
                    { QStringLiteral("item.slip"), objectAndKey("entry", "nr") },
                    { QStringLiteral("item.paymentEntryNr"), objectAndKey("entry", "nr") },
                    { QStringLiteral("item.paymentTypeName"), objectAndKey("entry", "entryType.label") },
                    { QStringLiteral("item.paymentDate"), objectAndKey("entry", "entryDate") },
                    { QStringLiteral("item.debit"), objectAndKey("entry", "debit.gross") },
                    { QStringLiteral("item.credit"), objectAndKey("entry", "credit.gross") },
                    { QStringLiteral("item.localeObject.currencyCode"), objectAndKey("entry.currency", "code") },
                    { QStringLiteral("item.localeObject.currencyName"), objectAndKey("entry.currency", "name") },
                });
                // The placeholders left on "item" move to "entry". The next call then sends
                // whatever now stands at "entry.attributes.currentAmount" back to "item" with key
                // "currentAmount".
                replacePlaceholderObjectKeys(*entryItem, { { item, QStringLiteral("entry") } });
                replaceObjectAndKeyPaths(*entryItem,
                                         { { QStringLiteral("entry.attributes.currentAmount"),
                                             objectAndKey("item", "currentAmount") } });
                // The row is appended; the reorder below puts it directly after "PaymentItem".
                layout.addRow(entryItem);
            } else {
                // Without the copy, the statement keeps only its payment rows.
                MigrationLog::warning(QStringLiteral("The statement's item row could not be copied."));
            }
        }
        // The statement list has no "Title", so a statement loses its title row, while a payments
        // layout keeps its own.
        reorderTableRows(layout, { "Lead", "Header", "PaymentItem", "EntryItem", "Total", "EndNote" });
    } else {
        reorderTableRows(layout, { "Lead", "Header", "Title", "Item", "Total", "EndNote" });
    }

    // This follows the same pattern as the entry row: full paths first, then the remaining "item"
    // placeholders go to "payment", and then "payment.attributes.currentAmount" returns to "item".
    onRow(layout, statement ? "PaymentItem" : "Item", [&](ILTableRowGraphic &paymentItem) {
        replaceObjectAndKeyPaths(paymentItem, {
            { QStringLiteral("item.paymentEntryNr"), objectAndKey("payment.entry", "nr") },
            { QStringLiteral("item.paymentTypeName"), objectAndKey("payment.paymentType", "name") },
            { QStringLiteral("item.dueDate"), objectAndKey("payment", "paymentDate") },
            { QStringLiteral("item.debit"), objectAndKey("payment.outgoing", "amount") },
            { QStringLiteral("item.credit"), objectAndKey("payment.incoming", "amount") },
            { QStringLiteral("item.localeObject.currencyCode"), objectAndKey("payment.currency", "code") },
            { QStringLiteral("item.localeObject.currencyName"), objectAndKey("payment.currency", "name") },
        });
        replacePlaceholderObjectKeys(paymentItem, { { item, QStringLiteral("payment") } });
        replaceObjectAndKeyPaths(paymentItem, { { QStringLiteral("payment.attributes.currentAmount"),
                                                  objectAndKey("item", "currentAmount") } });
    });
    onRow(layout, "Total", [&](ILTableRowGraphic &total) {
        // Statement totals read the precomputed "totals" object. Payments totals sum over
        // "payments" with "@sum" paths, so "item.totalCredit" becomes "payments" with
        // "@sum.incoming.amount".
        if (statement) {
            replaceObjectAndKeyPaths(total, {
                { QStringLiteral("item.totalDebit"), objectAndKey("totals", "totalDebit") },
                { QStringLiteral("item.totalCredit"), objectAndKey("totals", "totalCredit") },
                { QStringLiteral("item.totalAmount"), objectAndKey("totals", "openBalance") },
                { QStringLiteral("item.currencyCode"), objectAndKey("currency", "code") },
                { QStringLiteral("item.currencyName"), objectAndKey("currency", "name") },
            });
        } else {
            replaceObjectAndKeyPaths(total, {
                { QStringLiteral("item.totalDebit"), objectAndKey("payments", "@sum.outgoing.amount") },
                { QStringLiteral("item.totalCredit"), objectAndKey("payments", "@sum.incoming.amount") },
                { QStringLiteral("item.totalAmount"), objectAndKey("payments", "@sum.balancer.amount") },
                { QStringLiteral("item.currencyCode"), objectAndKey("currency", "code") },
                { QStringLiteral("item.currencyName"), objectAndKey("currency", "name") },
            });
        }
    });
    // Only a payments layout still has a "Title" row after the reorder.
    if (!statement) {
        onRow(layout, "Title", [](ILTableRowGraphic &title) {
            replaceObjectAndKeyPaths(title, { { QStringLiteral("item.itemCount"), objectAndKey("item", "count") } });
        });
    }
    adjustGraphicBoundsToConstraints(layout);
}

void INLayoutMigration_Version5::migrateDocumentListLayout(ILLayout &layout)
{
    // Client and project move first, while their paths still begin with "item.". Key paths are
    // then renamed under "item", before every remaining "item" placeholder moves to "entry".
    onRow(layout, "Item", [](ILTableRowGraphic &itemRow) {
        replaceObjectAndKeyPaths(itemRow, { { QStringLiteral("item.client"), objectOnly("entry.client") },
                                            { QStringLiteral("item.project"), objectOnly("entry.project") } });
        replaceKeyPaths(itemRow,
                        { { QStringLiteral("documentLabel"), QStringLiteral("entryType.label") },
                          { QStringLiteral("multipliedTotalPriceIncludingTax"), QStringLiteral("gross") },
                          { QStringLiteral("multipliedTotalPriceExcludingTax"), QStringLiteral("net") },
                          { QStringLiteral("multipliedTotalTax"), QStringLiteral("tax") },
                          { QStringLiteral("multipliedOpenBalance"), QStringLiteral("openBalance") },
                          { QStringLiteral("multipliedTotalPaid"), QStringLiteral("totalPaid") },
                          { QStringLiteral("localeObject.currencyCode"), QStringLiteral("currency.code") },
                          { QStringLiteral("localeObject.currencyName"), QStringLiteral("currency.name") } },
                        QStringLiteral("item"));
        replacePlaceholderObjectKeys(itemRow, { { QStringLiteral("item"), QStringLiteral("entry") } });
    });
    ILTableRowGraphic *totalNet = row(layout, "TotalNet");
    if (totalNet) {
        // Both calls point at the net sum over "entries": the first for "item.value", the second
        // for the older total keys.
        replaceObjectAndKeyPaths(*totalNet, { { QStringLiteral("item.value"), objectAndKey("entries", "@sum.net") } });
        replaceObjectAndKeyPaths(
            *totalNet, { { QStringLiteral("item.totalPriceExcludingTax"), objectAndKey("entries", "@sum.net") },
                         { QStringLiteral("item.totalTaxableNetPrice"), objectAndKey("entries", "@sum.taxableNet") },
                         { QStringLiteral("item.totalNonTaxablePrice"), objectAndKey("entries", "@sum.nonTaxableNet") } });
        const std::pair<const char *, const char *> merged[] = {
            { "TotalGross", "@sum.gross" },         { "TotalPaid", "@sum.totalPaid" },
            { "OpenBalance", "@sum.openBalance" },  { "TotalAdditionalCosts", "@sum.additionalCosts" },
            { "TotalMargin", "@sum.margin" },
        };
        // Each other total row first shows its own sum over "entries". Its graphics are then
        // stacked below those of "TotalNet", which grows by that row's height. For example, a
        // 20-high "TotalGross" appended to a 20-high "TotalNet" lands at 20 and leaves the row 40
        // high. Rows absent from the layout are skipped.
        for (const auto &[rowID, sum] : merged) {
            const ILLayout::RowPtr total = layout.tableRowForRowID(QString::fromLatin1(rowID));
            if (!total)
                continue;
            replaceObjectAndKeyPaths(*total, { { QStringLiteral("item.value"), objectAndKey("entries", sum) } });
            // The row goes only once its graphics stand in "TotalNet": nothing of it is lost.
            Error appendError;
            if (appendRow(*total, *totalNet, &appendError))
                layout.removeRow(total.get());
            else
                MigrationLog::warning(QStringLiteral("The row “%1” could not be merged into the totals: %2")
                                          .arg(QString::fromLatin1(rowID), appendError.localizedDescription()));
        }
        // The merged row becomes the single "Total" row that the reorder keeps.
        totalNet->setRowID(QStringLiteral("Total"));
    }
    onRow(layout, "TotalTax", [](ILTableRowGraphic &tax) {
        // Under "item", "amount" now reads "balancedTax". The title and rate are then taken from
        // the tax group.
        replaceKeyPaths(tax, { { QStringLiteral("amount"), QStringLiteral("balancedTax") } }, QStringLiteral("item"));
        replaceObjectAndKeyPaths(tax, { { QStringLiteral("item.title"), objectAndKey("taxGroup", "name") },
                                        { QStringLiteral("item.taxRate"), objectAndKey("taxGroup", "shortName") } });
        // The row is renamed so that the reorder below keeps it.
        tax.setRowID(QStringLiteral("Tax"));
    });
    reorderTableRows(layout, { "Lead", "Header", "Item", "Tax", "Total", "EndNote" });
    adjustGraphicBoundsToConstraints(layout);
}

void INLayoutMigration_Version5::migrateCatalogLayout(ILLayout &layout)
{
    onRow(layout, "Title", [](ILTableRowGraphic &title) {
        // The title row's count and category title both read from "item".
        replaceObjectAndKeyPaths(title, { { QStringLiteral("item.itemCount"), objectAndKey("item", "count") },
                                          { QStringLiteral("item.category.title"), objectAndKey("item", "title") } });
    });
    onRow(layout, "Item", [](ILTableRowGraphic &itemRow) {
        replaceObjectAndKeyPaths(itemRow, { { QStringLiteral("item.tax"), objectAndKey("item.itemGroup", "name") },
                                            { QStringLiteral("item.currencyCode"), objectAndKey("item.currency", "code") },
                                            { QStringLiteral("item.unit"), objectAndKey("item", "unit.displayString") } });
    });
    for (const char *rowID : { "ItemTotal", "Total" }) {
        onRow(layout, rowID, [](ILTableRowGraphic &total) {
            replaceObjectAndKeyPaths(total, { { QStringLiteral("item.currencyCode"), objectAndKey("currency", "code") } });
            replacePlaceholderObjectKeys(total, { { QStringLiteral("item"), QStringLiteral("items") } });
            replaceKeyPaths(total,
                            { { QStringLiteral("totalUnitPrice"), QStringLiteral("@sum.available.price") },
                              { QStringLiteral("totalGrossPrice"), QStringLiteral("@sum.available.grossPrice") },
                              { QStringLiteral("totalCostPrice"), QStringLiteral("@sum.available.costPrice") },
                              { QStringLiteral("totalSoldCount"), QStringLiteral("@sum.sumOfSoldItems") },
                              { QStringLiteral("totalStockCount"), QStringLiteral("@sum.sumOfAvailableItemsInStock") } },
                            QStringLiteral("items"));
        });
    }
    reorderTableRows(layout, { "Lead", "Header", "Title", "Item", "ItemTotal", "Total", "EndNote" });
    adjustGraphicBoundsToConstraints(layout);
}

void INLayoutMigration_Version5::migrateReportFields(ILLayout &layout)
{
    // This runs for every scope after the scope step: report title and dates move to "report", and
    // page numbers to "page". For example, "page.totalpages" becomes "page.totalPages".
    replaceObjectAndKeyPaths(layout, {
        { QStringLiteral("object.label"), objectAndKey("report", "title") },
        { QStringLiteral("object.fromDate"), objectAndKey("report", "fromDate") },
        { QStringLiteral("object.toDate"), objectAndKey("report", "toDate") },
        { QStringLiteral("page.count"), objectAndKey("page", "currentPage") },
        { QStringLiteral("page.totalpages"), objectAndKey("page", "totalPages") },
    });
}

void INLayoutMigration_Version5::fixPlaceholderDefaults(ILLayout &layout)
{
    // The map is built once, on the first call, from the catalogue's placeholders in all its
    // scopes. Each entry is keyed by the binding's full path when there is a binding, else by the
    // placeholder's own. If the catalogue fails to load, the warning is logged once and the map
    // stays empty, so no placeholder is changed.
    static const QHash<QString, std::shared_ptr<ILPlaceholder>> catalogue = [] {
        QHash<QString, std::shared_ptr<ILPlaceholder>> byPath;
        Error error;
        const std::shared_ptr<ILPlaceholderCatalog> loaded = ILPlaceholderCatalog::catalog({}, &error);
        if (!loaded) {
            MigrationLog::warning(QStringLiteral("Error: %1").arg(error.toString()));
            return byPath;
        }
        QStringList scopes;
        for (const auto &info : loaded->scopeInfos())
            scopes.append(info->scope());
        loaded->enumeratePlaceholdersInScopes(scopes, [&](const ILPlaceholderCatalog::PlaceholderPtr &placeholder,
                                                         const ILPlaceholderCatalog::BindingPtr &binding) {
            // When two catalogue entries share a path, insert keeps the later one.
            byPath.insert(binding ? binding->fullPathForPlaceholder(*placeholder) : placeholder->fullPath(), placeholder);
        });
        return byPath;
    }();
    editPlaceholders(layout, [](std::shared_ptr<ILPlaceholder> &placeholder) {
        const QString path = placeholder->fullPath();
        // A null path is never looked up, and a path missing from the catalogue leaves the
        // placeholder as it is.
        const std::shared_ptr<ILPlaceholder> known = path.isNull() ? nullptr : catalogue.value(path);
        if (!known)
            return false;
        bool changed = false;
        // The value type always follows the catalogue, but the title does so only when the
        // catalogue's title is non-null. The editor answers true only when something changed, so
        // unchanged texts are not rewritten.
        if (known->valueType() != placeholder->valueType()) {
            placeholder->setValueType(known->valueType());
            changed = true;
        }
        if (!known->title().isNull() && known->title() != placeholder->title()) {
            placeholder->setTitle(known->title());
            changed = true;
        }
        return changed;
    });
    adjustGraphicBoundsToConstraints(layout);
}
