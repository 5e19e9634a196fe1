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

#include <QElapsedTimer>
#include <QSet>
#include <QTableView>

#include <atomic>

// One fetch: filled on the main thread, fetched on the reader's thread, taken on the main thread.
struct BackgroundFilterFetch::Fetch
{
    PredicatePtr predicate; // the filter, as the list takes it
    FetchRequest request; // the list's request with it, objects as their IDs
    std::function<void()> shown;
    BackgroundFilterFetch *owner = nullptr; // main thread; null once the rows are no longer wanted
    std::atomic<bool> cancelled { false };
    bool stale = false; // main thread: the window's context changed meanwhile

    // By their keys: objects of the reader's context are of no use on the main thread, and making one per
    // row there would hold the window (a list keeps its rows as keys until one is shown).
    QList<ListedRow> rows;
    QList<qsizetype> judged; // the rows memory judged
    Error error;
    std::chrono::milliseconds took { 0 }; // the fetch's own time, as the list's last fetch

    void read(ManagedObjectContext &context)
    {
        rows.clear();
        judged.clear();
        error = Error();
        if (cancelled.load())
            return;
        FetchRequest carried = request;
        if (carried.predicate)
            carried.predicate = PredicateTransfer::withObjectsOf(carried.predicate, context);
        QElapsedTimer fetching;
        fetching.start();
        const QList<ListedRow> listed = context.fetchListedRows(carried, &error);
        took = std::chrono::milliseconds(fetching.elapsed());
        rows.reserve(listed.size());
        for (const ListedRow &row : listed) {
            // The rows SQL settled stay keys or faults; those judged were read.
            if (row.object && !row.object->isFault())
                judged.append(rows.size());
            rows.append({ nullptr, row.entity, row.key });
        }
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

bool BackgroundFilterFetch::start(const PredicatePtr &predicate, std::function<void()> shown, When when)
{
    cancel();
    ManagedObjectContext *context = m_list.managedObjectContext();
    const bool quick = when == When::LastFetchWasLong && m_lastFetch < m_inBackgroundAfter;
    if (!context || !m_list.isFetching() || quick || context->hasChanges())
        return false;
    FetchRequest request = m_list.fetchRequestWithFilter(predicate);
    if (request.predicate) {
        const std::optional<PredicatePtr> carried = PredicateTransfer::withObjectIDs(request.predicate);
        if (!carried)
            return false;
        request.predicate = *carried;
    }
    auto fetch = std::make_shared<Fetch>();
    fetch->predicate = predicate;
    fetch->request = std::move(request);
    fetch->shown = std::move(shown);
    fetch->owner = this;
    m_pending = fetch;
    m_contextChanges = connect(context, &ManagedObjectContext::objectsDidChange, this, [this] {
        if (m_pending)
            m_pending->stale = true;
    });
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
    m_pending.reset();
    disconnect(m_contextChanges);
    setGreyed(false);
}

void BackgroundFilterFetch::take(const std::shared_ptr<Fetch> &fetch)
{
    if (fetch != m_pending)
        return;
    m_pending.reset();
    fetch->owner = nullptr;
    disconnect(m_contextChanges);
    setGreyed(false);
    ManagedObjectContext *context = m_list.managedObjectContext();
    QSet<const ManagedObject *> judged;
    QList<ManagedObject *> judgedRows;
    bool whole = context && !fetch->stale && fetch->error.isNull();
    for (qsizetype row = 0; whole && row < fetch->judged.size(); ++row) {
        ListedRow &listed = fetch->rows[fetch->judged[row]];
        listed.object = context->objectWithID(
            ManagedObjectID(listed.entity, context->persistentStoreCoordinator()->storeIdentifier(), listed.key, false));
        whole = listed.object != nullptr;
        if (whole) {
            judged.insert(listed.object);
            judgedRows.append(listed.object);
        }
    }
    if (!fetch->error.isNull())
        ContextAdditions::logError(fetch->error);
    whole = whole && (judged.isEmpty() || readJudged(*context, fetch->predicate, judgedRows));
    // A stale answer, or none: the list is fetched here, as it was before.
    if (whole) {
        m_lastFetch = fetch->took;
        m_list.setFilterPredicate(fetch->predicate, std::move(fetch->rows), judged);
    } else {
        m_list.setFilterPredicate(fetch->predicate);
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
    if (!table)
        return;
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
