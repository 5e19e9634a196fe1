/*
 * Builds the catalogue report's rows. After the base report value come a lead row and then, for
 * each category group, a title row and one row per item with that item's own number formatter,
 * plus per-currency totals when there are several groups. A per-currency total over all items and
 * an end note close the report.
 */
#include "Layout/DataSources/INItemsLayoutSource.h"

#include "Layout/DataSources/ILDataSource.h"
#include "Layout/DataSources/ReportGroups.h"
#include "Model/Entities/MOCategory.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOItem.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"

void INItemsLayoutSource::prepareDataSource(ILDataSource &dataSource)
{
    INReportLayoutSource::prepareDataSource(dataSource);
    dataSource.addRowWithID(QStringLiteral("Lead"), {}, ILDataSourceRow::Lead);
    const QList<MOItem *> items = typedEntities<MOItem>();
    // Inside each group, items keep the collection's order. Groups sort by category title, and
    // items without a category come last under a null key.
    const auto byCategory = ReportGroups::groupBy<MOCategory, MOItem>(
        items, [](const MOItem *item) { return item->category(); },
        [](const MOCategory *category) { return category->title(); });
    for (const auto &[category, inCategory] : byCategory) {
        // A null category is groupBy's group of items without one, so it gets a localized title of
        // its own.
        const QString title = category ? category->title() : localizedAppString(QStringLiteral("No Category"));
        addTitleRow(dataSource, title, inCategory.size());
        for (MOItem *item : inCategory) {
            dataSource
                .addItemRowWithID(QStringLiteral("Item"), { { QStringLiteral("item"), KeyValue::fromObject(item) } })
                ->setNumberFormatter(formatterOf(item));
        }
        // With only one group, its totals would equal the grand totals written below, so
        // per-category totals appear only from two groups up.
        if (byCategory.size() >= 2)
            addCurrencyTotals(dataSource, QStringLiteral("ItemTotal"), inCategory);
    }
    addCurrencyTotals(dataSource, QStringLiteral("Total"), items);
    dataSource.addSummaryRowWithID(QStringLiteral("EndNote"));
}

void INItemsLayoutSource::addCurrencyTotals(ILDataSource &dataSource, const QString &rowID,
                                            const QList<MOItem *> &items)
{
    for (const auto &[currency, inCurrency] : ReportGroups::byCurrency(items)) {
        QVariantMap values { { QStringLiteral("items"), ReportGroups::variantList(inCurrency) } };
        if (currency)
            values.insert(QStringLiteral("currency"), KeyValue::fromObject(currency));
        // groupBy creates a group only together with its first object, so inCurrency is never
        // empty and first() is valid. That item's formatter serves the whole currency row.
        dataSource.addItemRowWithID(rowID, values)->setNumberFormatter(formatterOf(inCurrency.first()));
    }
}
