/*
 * Fills the documents report. The report values hold the earliest and latest value of the date
 * key. Rows follow a Lead row, grouped by currency: an Item row per document, a Tax row per tax
 * group of the store, then a Summary "Total". Every tax group gets a Tax row in every currency,
 * even when its documents carry none of that tax.
 */
#include "Layout/DataSources/INEntriesLayoutSource.h"

#include "Additions/ContextAdditions.h"
#include "Layout/DataSources/ILDataSource.h"
#include "Layout/DataSources/ReportGroups.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/KeyValue/ValueComparison.h"

#include <algorithm>

QString INEntriesLayoutSource::dateKey() const
{
    // Examples: a sort by "dueDate" gives "dueDate"; a sort by "name", or none, gives "entryDate".
    // The match is case-sensitive.
    if (sortDescriptor() && sortDescriptor()->keyPath().endsWith(QLatin1String("Date")))
        return sortDescriptor()->keyPath();
    return QStringLiteral("entryDate");
}

void INEntriesLayoutSource::prepareDataSource(ILDataSource &dataSource)
{
    INReportLayoutSource::prepareDataSource(dataSource);
    const QList<MOEntry *> entries = typedEntities<MOEntry>();
    const QVariantList all = ReportGroups::variantList(entries);
    const QString key = dateKey();
    // Evaluates "@min.<key>" or "@max.<key>" over all the documents. A nil result becomes an
    // invalid QVariant, as it does for an empty collection.
    auto extreme = [&all, &key](const char *function) {
        const QVariant value
            = KeyValue::valueForKeyPath(QVariant(all), QStringLiteral("@%1.%2").arg(QLatin1String(function), key));
        return ValueComparison::isNil(value) ? QVariant() : value;
    };
    addReportValues(dataSource,
                    { { QStringLiteral("fromDate"), extreme("min") }, { QStringLiteral("toDate"), extreme("max") } });

    dataSource.addRowWithID(QStringLiteral("Lead"), {}, ILDataSourceRow::Lead);
    QList<MOTaxGroup *> taxGroups = ContextAdditions::fetchObjectsForEntityName<MOTaxGroup>(
        managedObjectContext(), QString::fromLatin1(MOTaxGroup::kEntityName));
    // Sorted by name, so every currency lists its taxes in the same order.
    std::sort(taxGroups.begin(), taxGroups.end(), [](const MOTaxGroup *a, const MOTaxGroup *b) {
        return ReportGroups::keyPrecedes(a, a->name(), b, b->name());
    });

    for (const auto &[currency, inCurrency] : ReportGroups::byCurrency(entries)) {
        // A group without a currency takes its first document's formatter.
        const auto formatter = formatterOfGroup(currency, inCurrency);
        const QVariantList currencyEntries = ReportGroups::variantList(inCurrency);
        for (MOEntry *entry : inCurrency) {
            dataSource
                .addItemRowWithID(QStringLiteral("Item"), { { QStringLiteral("entry"), KeyValue::fromObject(entry) } })
                ->setNumberFormatter(formatter);
        }
        for (MOTaxGroup *group : taxGroups) {
            Decimal debitTax;
            Decimal creditTax;
            for (const MOEntry *entry : inCurrency) {
                // Only documents of balance type 1 (debit) and -1 (credit) count; any other type
                // is in neither sum. For example, debit tax 19 and credit tax 5 give a balance of
                // 14.
                if (entry->balanceType() == 1)
                    debitTax += entry->taxForTaxGroup(group);
                else if (entry->balanceType() == -1)
                    creditTax += entry->taxForTaxGroup(group);
            }
            const QVariant balance = QVariant::fromValue(debitTax - creditTax);
            // sumTax and balancedTax carry the same value.
            const QVariantMap item { { QStringLiteral("sumTax"), balance },
                                     { QStringLiteral("balancedTax"), balance },
                                     { QStringLiteral("totalDebitTax"), QVariant::fromValue(debitTax) },
                                     { QStringLiteral("totalCreditTax"), QVariant::fromValue(creditTax) } };
            dataSource
                .addItemRowWithID(QStringLiteral("Tax"),
                                  { { QStringLiteral("item"), item },
                                    { QStringLiteral("taxGroup"), KeyValue::fromObject(group) },
                                    { QStringLiteral("entries"), currencyEntries } })
                ->setNumberFormatter(formatter);
        }
        // Total is typed Summary, unlike the Item rows before it.
        dataSource
            .addRowWithID(QStringLiteral("Total"), { { QStringLiteral("entries"), currencyEntries } },
                          ILDataSourceRow::Summary)
            ->setNumberFormatter(formatter);
    }
}
