#include "Workbench/Content/BackgroundFilterFetch.h"

#include "Additions/ContextAdditions.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ListedRow.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/PredicateTransfer.h"
#include "Platform/Predicates/CompoundPredicate.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "Workbench/WorkbenchLog.h"

#include <QElapsedTimer>
#include <QSet>
#include <QTableView>

#include <atomic>

// One fetch: filled on the main thread, fetched on the reader's thread, taken on the main thread.
struct BackgroundFilterFetch::Fetch
{
    PredicatePtr predicate; // the filter, as the list takes it
    std::optional<QList<SortDescriptor>> order; // a new order, where the list is ordered anew
    FetchRequest request; // the list's request with it, objects as their IDs
    std::function<void()> shown;
    BackgroundFilterFetch *owner = nullptr; // main thread; null once the rows are no longer wanted
    std::atomic<bool> cancelled { false };
    qint64 saves = 0; // the saves the window's coordinator had committed when the read was asked for
    // Long work writing in the background waits while the rows are read (main thread; let go when taken).
    std::shared_ptr<void> writesHeld;
    // The whole list of a list that shows its first rows.
    bool wholeList = false;
    std::chrono::milliseconds elapsed { 0 };

    // By their keys: objects of the reader's context are of no use on the main thread, and making one per
    // row there would hold the window (a list keeps its rows as keys until one is shown).
    QList<ListedRow> rows;
    QList<qsizetype> judged; // the rows memory judged
    Error error;

    void read(ManagedObjectContext &context)
    {
        rows.clear();
        judged.clear();
        error = Error();
        if (cancelled.load())
            return;
        QElapsedTimer timer;
        timer.start();
        FetchRequest carried = request;
        if (carried.predicate)
            carried.predicate = PredicateTransfer::withObjectsOf(carried.predicate, context);
        const QList<ListedRow> listed = context.fetchListedRows(carried, &error);
        rows.reserve(listed.size());
        for (const ListedRow &row : listed) {
            // The rows SQL settled stay keys or faults; those judged were read.
            if (row.object && !row.object->isFault())
                judged.append(rows.size());
            rows.append({ nullptr, row.entity, row.key });
        }
        elapsed = std::chrono::milliseconds(timer.elapsed());
    }
};

BackgroundFilterFetch::BackgroundFilterFetch(ArrayController &list, QObject *parent)
    : QObject(parent)
    , m_list(list)
    , m_reader("ambrel.list.filter")
{
}

BackgroundFilterFetch::~BackgroundFilterFetch()
{
    cancel();
}

bool BackgroundFilterFetch::start(const PredicatePtr &predicate, std::function<void()> shown, When when,
                                  const std::optional<QList<SortDescriptor>> &order)
{
    cancel();
    ManagedObjectContext *context = m_list.managedObjectContext();
    const bool longList = when == When::AFetchWasLongOrTheListIsLong && m_list.count() > m_longList;
    const bool quick = when != When::Always && !longList && m_longestFetch < m_inBackgroundAfter;
    if (!context || !m_list.isFetching() || quick)
        return false;
    m_reads = 1;
    return begin(predicate, order, std::move(shown), false);
}

bool BackgroundFilterFetch::startWholeList(std::function<void()> shown)
{
    cancel();
    if (m_list.isWhole() || !m_list.managedObjectContext())
        return false;
    m_reads = 1;
    return begin(m_list.filterPredicate(), std::nullopt, std::move(shown), true);
}

bool BackgroundFilterFetch::isFetchingWholeList() const
{
    return m_pending && m_pending->wholeList;
}

bool BackgroundFilterFetch::begin(const PredicatePtr &predicate, const std::optional<QList<SortDescriptor>> &order,
                                  std::function<void()> shown, bool wholeList)
{
    ManagedObjectContext *context = m_list.managedObjectContext();
    FetchRequest request = m_list.fetchRequestWithFilter(predicate, order);
    if (request.predicate) {
        const std::optional<PredicatePtr> carried = PredicateTransfer::withObjectIDs(request.predicate);
        if (!carried)
            return false;
        request.predicate = *carried;
    }
    auto fetch = std::make_shared<Fetch>();
    fetch->predicate = predicate;
    fetch->order = order;
    fetch->request = std::move(request);
    fetch->shown = std::move(shown);
    fetch->owner = this;
    fetch->wholeList = wholeList;
    fetch->writesHeld = context->persistentStoreCoordinator()->holdBackgroundWrites();
    fetch->saves = context->persistentStoreCoordinator()->savesCommitted();
    m_pending = fetch;
    if (!wholeList)
        setGreyed(true);
    m_reader.read(
        context->sharedCoordinator(), [fetch](ManagedObjectContext &reading) { fetch->read(reading); },
        [fetch](const Error &error) {
            if (!error.isNull())
                fetch->error = error;
            DispatchQueue::main()->async([fetch] {
                if (fetch->owner)
                    fetch->owner->take(fetch);
            });
        });
    return true;
}

void BackgroundFilterFetch::cancel()
{
    if (!m_pending)
        return;
    m_pending->cancelled = true;
    m_pending->owner = nullptr;
    m_pending->writesHeld.reset();
    m_pending.reset();
    setGreyed(false);
}

void BackgroundFilterFetch::take(const std::shared_ptr<Fetch> &fetch)
{
    if (fetch != m_pending)
        return;
    m_pending.reset();
    fetch->owner = nullptr;
    // Let go once the rows are taken, or a read again holds them anew.
    const std::shared_ptr<void> writesHeld = std::move(fetch->writesHeld);
    setGreyed(false);
    ManagedObjectContext *context = m_list.managedObjectContext();
    const bool stale = context && context->persistentStoreCoordinator()->savesCommitted() != fetch->saves;
    // A list that shows its first rows went whole at any change that may touch it: nothing is left to
    // take. Other edits are placed into the rows as they come; a save may have come before or after the
    // read saw the store.
    const bool wentWhole = fetch->wholeList && m_list.isWhole();
    QString refused; // why the answer is not taken, where it is not
    if (!context)
        refused = QStringLiteral("the list has no context");
    else if (stale)
        refused = QStringLiteral("a save changed the store meanwhile");
    else if (!fetch->error.isNull())
        refused = QStringLiteral("the store could not be read there: %1").arg(fetch->error.toString());
    QSet<const ManagedObject *> judged;
    QList<ManagedObject *> judgedRows;
    for (qsizetype row = 0; !wentWhole && refused.isEmpty() && row < fetch->judged.size(); ++row) {
        ListedRow &listed = fetch->rows[fetch->judged[row]];
        listed.object = context->objectWithID(
            ManagedObjectID(listed.entity, context->persistentStoreCoordinator()->storeIdentifier(), listed.key, false));
        if (!listed.object) {
            refused = QStringLiteral("a row judged there is not stored here");
            break;
        }
        judged.insert(listed.object);
        judgedRows.append(listed.object);
    }
    if (!fetch->error.isNull())
        ContextAdditions::logError(fetch->error);
    // A read that a save interrupted, or that a save meanwhile made stale, is read again there.
    const bool readAgain = !fetch->error.isNull() || stale;
    if (!wentWhole && context && readAgain && m_reads < kReads) {
        ++m_reads;
        WorkbenchLog::info(
            QStringLiteral("The list of %1 is read again in the background: %2").arg(m_list.entityName(), refused));
        if (begin(fetch->predicate, fetch->order, fetch->shown, fetch->wholeList))
            return;
    }
    if (!wentWhole && refused.isEmpty() && !judged.isEmpty() && !readJudged(*context, fetch->predicate, judgedRows))
        refused = QStringLiteral("a row judged there does not pass the filter here");
    if (wentWhole) {
        m_list.setFilterPredicate(fetch->predicate);
    } else if (refused.isEmpty()) {
        // A list's fetch in the background counts as one of its fetches.
        noteFetchTime(fetch->elapsed);
        if (!m_list.setFilterPredicate(fetch->predicate, std::move(fetch->rows), judged, fetch->order))
            WorkbenchLog::info(QStringLiteral("The list of %1 was fetched here, not taken from the background: the "
                                              "window's unsaved changes may reach rows that cannot be told")
                                   .arg(m_list.entityName()));
    } else {
        // Fetched here instead, as it was before: said in the log, a fetch on the main thread holds the window.
        WorkbenchLog::info(QStringLiteral("The list of %1 was fetched here, not taken from the background: %2")
                               .arg(m_list.entityName(), refused));
        m_list.setFilterPredicate(fetch->predicate, fetch->order);
    }
    if (fetch->shown)
        fetch->shown();
}

bool BackgroundFilterFetch::readJudged(ManagedObjectContext &context, const PredicatePtr &predicate,
                                       const QList<ManagedObject *> &judged)
{
    // The rows memory judged there are faults here. A change of the context judges them again (what the
    // filter reads of them may have changed), and would then read each one, its payments and its lines
    // (its kept amounts no longer serve a context with changes), one by one. So they are read and judged
    // now, as the window's own fetch judges them: their rows and what the filter reads in a few queries.
    QVariantList rows;
    rows.reserve(judged.size());
    for (ManagedObject *object : judged)
        rows.append(object->toVariant());
    FetchRequest request = m_list.fetchRequestWithFilter(predicate);
    const PredicatePtr among = Predicate::parse(QStringLiteral("SELF IN %@"), { QVariant(rows) });
    request.predicate = request.predicate ? CompoundPredicate::andPredicate({ request.predicate, among }) : among;
    request.sortDescriptors.clear();
    request.fetchBatchSize = 0;
    Error error;
    const qsizetype passing = context.executeFetchRequest(request, &error).size();
    if (!error.isNull())
        ContextAdditions::logError(error);
    return error.isNull() && passing == judged.size();
}

void BackgroundFilterFetch::setGreyed(bool greyed)
{
    QTableView *table = m_table;
    if (!table || greyed == m_greyed)
        return;
    m_greyed = greyed;
    if (greyed) {
        m_palette = table->palette();
        QPalette grey = m_palette;
        for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive }) {
            for (const QPalette::ColorRole role : { QPalette::Text, QPalette::HighlightedText })
                grey.setColor(group, role, m_palette.color(QPalette::Disabled, QPalette::Text));
        }
        table->setPalette(grey);
        table->viewport()->setCursor(Qt::BusyCursor);
    } else {
        table->setPalette(m_palette);
        table->viewport()->unsetCursor();
    }
}
