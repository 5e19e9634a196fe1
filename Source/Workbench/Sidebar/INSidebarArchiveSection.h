// "SENT": the sent documents by year and month of their entry date, a node per year holding a node per
// month that has documents, each listing the documents of its period. The months are found in the store
// (one step in the entry-date index per month that has documents), never by reading sent documents, and
// follow the data: a month whose documents are all gone leaves, and so does an empty year. The first
// months of an opening window are read on another thread (a BackgroundStoreReader), so the window shows
// without waiting for the store's pages; later changes are followed at once. Main thread only.
#pragma once

#include "Workbench/Sidebar/INSidebarManagedSection.h"

#include <QDateTime>

#include <functional>
#include <memory>

class BackgroundStoreReader;

class INSidebarArchiveSection : public INSidebarManagedSection
{
public:
    // The predicate of a period's list: sent documents whose entry date lies in [start, end).
    static PredicatePtr periodPredicate(const QDateTime &start, const QDateTime &end);

    explicit INSidebarArchiveSection(ManagedObjectContext *context);
    // Waits for a read under way (it reads the window's store).
    ~INSidebarArchiveSection() override;

    // The (year, month) pairs that have sent documents in `context`, in order.
    static QList<std::pair<int, int>> monthsIn(ManagedObjectContext &context);
    // Those of the section's context, unsaved changes included.
    QList<std::pair<int, int>> fetchMonths() const;
    // The first time in the background, where the context holds no unsaved document; else at once.
    void reloadChildren() override;
    // Whether the months are being read in the background; their nodes follow on a later turn of the
    // event loop.
    bool isReadingMonths() const { return m_reading != nullptr; }
    // Waits for the months being read and shows them now.
    void finishReadingMonths();
    // Called after months read in the background were shown.
    void setMonthsShown(std::function<void()> shown) { m_monthsShown = std::move(shown); }

protected:
    // Only documents made, deleted, sent or re-dated move the months.
    bool concernsChange(const ObjectsChange &change) const override;

private:
    struct Reading;

    void readInBackground(ManagedObjectContext &context);
    void take(const std::shared_ptr<Reading> &reading);
    void showMonths(const QList<std::pair<int, int>> &months);
    std::unique_ptr<INSidebarItem> makeYearItem(int year) const;
    std::unique_ptr<INSidebarItem> makeMonthItem(int year, int month) const;

    std::unique_ptr<BackgroundStoreReader> m_reader;
    std::shared_ptr<Reading> m_reading; // not shown yet
    std::function<void()> m_monthsShown;
    bool m_shownOnce = false;
};
