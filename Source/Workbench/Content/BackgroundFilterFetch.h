// A list pane's fetch for a new filter or a new order, on another thread: a BackgroundStoreReader fetches
// the rows in a context of its own (a status filter over 100,000 documents reads for a second; 60,000
// invoices by number, a few hundred milliseconds) while the list keeps showing the rows it had, greyed,
// with a busy pointer; once they are in, the list takes them by their keys, making and reading only the
// rows a view shows. A newer filter or order drops an older answer.
// Long work writing in the background (the figures an open keeps, page by page) waits while the rows are
// read (PersistentStoreCoordinator::holdBackgroundWrites): its commits would interrupt the read and its
// merges make the answer stale. The read sees the store alone: the window's unsaved changes, made before
// or meanwhile, are placed into its rows as a change is (FetchedResults::takeFetched), so an edit waiting
// for its save leaves the read where it is. A save meanwhile (the window's own, or one merged into it)
// makes the answer stale, and it is read again there. A list is fetched on the main thread where the
// filter names a new object. A list none of whose fetches took long is fetched at once, as before: it
// does not hold the window; a quick fetch of a long list (a new order the store gives at once) does not
// make its next filter quick. The same path hands a long list over whole where the list first showed
// only its first rows (ArrayController::isWhole), without greying them. Main thread only.
#pragma once

#include "Platform/Predicates/Predicate.h"
#include "Platform/Predicates/SortDescriptor.h"
#include "Workbench/Support/BackgroundStoreReader.h"

#include <QObject>
#include <QPalette>
#include <QList>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class ArrayController;
class ManagedObject;
class ManagedObjectContext;
class QTableView;

class BackgroundFilterFetch : public QObject
{
public:
    // A list one of whose fetches took this long fetches its next filter in the background.
    static constexpr std::chrono::milliseconds kInBackgroundAfter { 50 };
    // How often a list is read in the background before it is fetched here instead. The window's own
    // writes (the figures an open keeps, page by page; a save) interrupt a read they find under way, and a
    // run of them can outlast the reader's attempts (BackgroundStoreReader::kAttempts); a save merged into
    // the window's context meanwhile makes a read stale. Read again.
    static constexpr int kReads = 3;
    // A list of more rows than this takes a new order in the background however quickly it was fetched:
    // ordering by a column no index keeps (60,000 invoices by number) sorts every row.
    static constexpr qsizetype kLongList = 10000;

    BackgroundFilterFetch(ArrayController &list, QObject *parent = nullptr);
    ~BackgroundFilterFetch() override;

    // The table that shows the list, greyed while a fetch is under way.
    void setTableView(QTableView *table) { m_table = table; }
    // How long one of the list's fetches on the main thread took; the longest counts.
    void noteFetchTime(std::chrono::milliseconds time) { m_longestFetch = std::max(m_longestFetch, time); }
    // The list is fetched anew: its fetches before count no longer.
    void forgetFetchTimes() { m_longestFetch = std::chrono::milliseconds(0); }
    void setInBackgroundAfter(std::chrono::milliseconds time) { m_inBackgroundAfter = time; }
    void setLongList(qsizetype rows) { m_longList = rows; }

    // When a fetch goes to the background: where one of the list's fetches took long; where one did or the
    // list is long (kLongList: a new order); or always (a search looks for its text in every row of the
    // list, however quickly the list's keys came).
    enum class When { AFetchWasLong, AFetchWasLongOrTheListIsLong, Always };

    // Filters the list by `predicate`, and orders it by `order` where given, once it is fetched so in the
    // background, calling `shown` after: false (nothing started) where the list is fetched at once instead.
    bool start(const PredicatePtr &predicate, std::function<void()> shown, When when = When::AFetchWasLong,
               const std::optional<QList<SortDescriptor>> &order = std::nullopt);
    // Fetches the whole list, of the filter it has, for a list that shows only its first rows, and hands
    // it over, calling `shown` after; the rows shown are not greyed. Dropped where the list was fetched
    // whole meanwhile (a change that may touch it). False (nothing started) where the list is whole or
    // its filter cannot be carried to another thread.
    bool startWholeList(std::function<void()> shown);
    bool isFetching() const { return m_pending != nullptr; }
    bool isFetchingWholeList() const;
    // Drops the fetch under way; the list keeps its rows.
    void cancel();

private:
    struct Fetch;

    bool begin(const PredicatePtr &predicate, const std::optional<QList<SortDescriptor>> &order,
               std::function<void()> shown, bool wholeList);
    void take(const std::shared_ptr<Fetch> &fetch);
    // Reads and judges the rows memory judged in the background as the list's own fetch would; false when
    // one of them no longer passes the filter or the store cannot be read.
    bool readJudged(ManagedObjectContext &context, const PredicatePtr &predicate, const QList<ManagedObject *> &judged);
    void setGreyed(bool greyed);

    ArrayController &m_list;
    QPointer<QTableView> m_table;
    QPalette m_palette; // the table's own, while greyed
    bool m_greyed = false;
    int m_reads = 0; // of the fetch under way
    std::chrono::milliseconds m_longestFetch { 0 };
    std::chrono::milliseconds m_inBackgroundAfter { kInBackgroundAfter };
    qsizetype m_longList = kLongList;
    BackgroundStoreReader m_reader;
    std::shared_ptr<Fetch> m_pending;
};
