#include "Storage/Background/KeptFiguresInBackground.h"

#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Storage/StorageLog.h"

#include <atomic>
#include <chrono>

namespace {

// A listing interrupted by a save of the window (a read connection gives way to the writer) is read
// again, this many times at most on the read connection; a window that saves faster than the listing
// reads would interrupt it every time, so the last attempt reads on the window's own connection, whose
// saves wait for it (a listing of keys: short).
constexpr int kListingAttempts = 8;
// A page waits this long at most for a list the window reads meanwhile (PersistentStoreCoordinator::
// holdBackgroundWrites), looking every so often whether the repair was stopped; a list reads for a second
// or two at 100,000 documents.
constexpr auto kLongestWaitForARead = std::chrono::seconds(10);
constexpr auto kStoppedLookedAtEvery = std::chrono::milliseconds(100);

} // namespace

// Shared with the blocks on the performer's thread.
struct KeptFiguresInBackground::State
{
    std::vector<KeptFiguresRepair::Repair> repairs;
    std::atomic<bool> stopped = false;
};

KeptFiguresInBackground::KeptFiguresInBackground(ManagedObjectContext &context,
                                                 std::vector<KeptFiguresRepair::Repair> repairs, QObject *parent)
    : QObject(parent)
    , m_state(std::make_shared<State>())
{
    m_state->repairs = std::move(repairs);
    m_performer.setManagedObjectContext(&context);
    // After each block's save, whose merge the performer has queued already: a repair is done only once
    // the window's context has taken up every page. The performer's work ends before this object goes.
    m_performer.setCompletionHandler(
        [this] { QMetaObject::invokeMethod(this, [this] { blockDone(); }, Qt::QueuedConnection); });
}

KeptFiguresInBackground::~KeptFiguresInBackground()
{
    stop();
}

void KeptFiguresInBackground::start()
{
    if (m_running || m_state->repairs.empty())
        return;
    m_running = true;
    m_blocksLeft = 1;
    m_performer.performBlock([this, state = m_state](ManagedObjectContext &context) {
        if (state->stopped)
            return;
        Error error;
        PersistentStoreCoordinator &coordinator = *context.persistentStoreCoordinator();
        // A kept connection: the window's background reads take it up warm after this one.
        std::shared_ptr<PersistentStoreCoordinator> reader = coordinator.takeReadCoordinator(&error);
        std::vector<QList<ListedRow>> rows(state->repairs.size());
        for (std::size_t index = 0; reader && index < state->repairs.size(); ++index) {
            for (int attempt = 1; attempt <= kListingAttempts && !state->stopped; ++attempt) {
                ManagedObjectContext listing(ManagedObjectContext::ConcurrencyType::PrivateQueue);
                listing.setPersistentStoreCoordinator(attempt < kListingAttempts ? reader
                                                                                  : context.sharedCoordinator());
                bool listed = false;
                listing.performAndWait([&] {
                    error = Error();
                    listed = KeptFiguresRepair::unknownRows(listing, state->repairs[index], &rows[index], &error);
                });
                if (listed)
                    break;
            }
        }
        if (reader)
            coordinator.giveBackReadCoordinator(std::move(reader));
        if (!error.isNull())
            StorageLog::error(QStringLiteral("Error listing the kept figures to compute: %1").arg(error.toString()));
        // Queued before this block's completion: the pages are counted before the listing is done.
        QMetaObject::invokeMethod(
            this, [this, rows = std::move(rows)] { queuePages(rows); }, Qt::QueuedConnection);
    });
}

void KeptFiguresInBackground::queuePages(const std::vector<QList<ListedRow>> &rows)
{
    if (!m_running)
        return;
    for (std::size_t index = 0; index < rows.size(); ++index) {
        const int pageSize = m_state->repairs[index].pageSize;
        for (qsizetype first = 0; first < rows[index].size(); first += pageSize) {
            ++m_blocksLeft;
            m_performer.performBlock(
                [state = m_state, index, page = rows[index].mid(first, pageSize)](ManagedObjectContext &context) {
                    PersistentStoreCoordinator &coordinator = *context.persistentStoreCoordinator();
                    // A list the window waits for is read first: this page's commit would interrupt its read,
                    // and its merge make the answer stale.
                    auto waited = std::chrono::milliseconds(0);
                    while (!state->stopped && waited < kLongestWaitForARead
                           && !coordinator.waitWhileBackgroundWritesAreHeld(kStoppedLookedAtEvery))
                        waited += kStoppedLookedAtEvery;
                    if (state->stopped)
                        return;
                    // The page's sums are read on a connection of their own, so that the window's reads and
                    // saves do not wait for them (a sum over a million lines takes seconds); without one they
                    // are read here.
                    std::shared_ptr<PersistentStoreCoordinator> reader = coordinator.takeReadCoordinator();
                    // Saved here; the performer's save after the block finds nothing left to save.
                    Error error;
                    if (KeptFiguresRepair::keepKeys(context, state->repairs[index], page, reader, &error) < 0)
                        StorageLog::error(QStringLiteral("Error computing kept figures: %1").arg(error.toString()));
                    if (reader)
                        coordinator.giveBackReadCoordinator(std::move(reader));
                });
        }
    }
}

void KeptFiguresInBackground::blockDone()
{
    if (!m_running || --m_blocksLeft > 0)
        return;
    m_running = false;
    emit finished(QPrivateSignal());
}

void KeptFiguresInBackground::stop()
{
    m_state->stopped = true;
    m_running = false;
    // The page under way ends and its save is merged; the pages after it do nothing.
    m_performer.finishPendingWork();
}
