// "SENT": the sent documents by year and month of their entry date, a node per year holding a node per
// month that has documents, each listing the documents of its period. The months are found in the store
// (one step in the entry-date index per month that has documents), never by reading sent documents, and
// follow the data: a month whose documents are all gone leaves, and so does an empty year.
// Main thread only.
#pragma once

#include "Workbench/Sidebar/INSidebarManagedSection.h"

#include <QDateTime>

class INSidebarArchiveSection : public INSidebarManagedSection
{
public:
    // The predicate of a period's list: sent documents whose entry date lies in [start, end).
    static PredicatePtr periodPredicate(const QDateTime &start, const QDateTime &end);

    explicit INSidebarArchiveSection(ManagedObjectContext *context);

    // The (year, month) pairs that have sent documents, in order.
    QList<std::pair<int, int>> fetchMonths() const;
    void reloadChildren() override;

protected:
    // Only documents made, deleted, sent or re-dated move the months.
    bool concernsChange(const ObjectsChange &change) const override;

private:
    std::unique_ptr<INSidebarItem> makeYearItem(int year) const;
    std::unique_ptr<INSidebarItem> makeMonthItem(int year, int month) const;
};
