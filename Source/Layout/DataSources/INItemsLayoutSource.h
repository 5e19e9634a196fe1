// The catalogue report: the collection's items in one group per category (by title; items without a
// category last, under a title of their own), with a title row, a row per item and, when there are
// several categories, a total per currency; then a total per currency over all items. The context's
// thread.
#pragma once

#include "Layout/DataSources/INReportLayoutSource.h"

class MOItem;

class INItemsLayoutSource : public INReportLayoutSource
{
public:
    using INReportLayoutSource::INReportLayoutSource;

    void prepareDataSource(ILDataSource &dataSource) override;

private:
    // One row per currency of the items, with "items" and "currency" and the first item's formatter.
    void addCurrencyTotals(ILDataSource &dataSource, const QString &rowID, const QList<MOItem *> &items);
};
