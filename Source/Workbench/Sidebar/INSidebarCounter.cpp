#include "Workbench/Sidebar/INSidebarCounter.h"

#include "Additions/ContextAdditions.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PredicateTransfer.h"

#include <atomic>
#include <vector>

// One round of counts: filled on the main thread, each count taken on the reader's thread as a read of its
// own (read again alone when a save changed the file under it) and handed back on the main thread as soon
// as it is taken. Element `index` of `counts` and `errors` is written by its read alone, and read on the
// main thread once that read is done.
struct INSidebarCounter::Round
{
    QList<Wanted> wanted; // predicates with objects as their IDs
    INSidebarCounter *owner = nullptr; // main thread; null once the counts are no longer wanted
    std::atomic<bool> cancelled { false };
    std::vector<std::optional<qsizetype>> counts;
    std::vector<Error> errors;
    qsizetype handedBack = 0; // main thread

    void count(ManagedObjectContext &context, qsizetype index)
    {
        const Wanted &node = wanted.at(index);
        Error error;
        const qsizetype count = context.countForFetchRequest(
            FetchRequest(node.entityName, PredicateTransfer::withObjectsOf(node.predicate, context)), &error);
        counts[std::size_t(index)] = error.isNull() ? std::optional<qsizetype>(count) : std::nullopt;
        errors[std::size_t(index)] = error;
    }
};

INSidebarCounter::INSidebarCounter(Counted counted)
    : m_counted(std::move(counted))
    , m_reader("ambrel.sidebar.counts")
{
}

INSidebarCounter::~INSidebarCounter()
{
    cancel();
}

bool INSidebarCounter::canCount(const PredicatePtr &predicate)
{
    return PredicateTransfer::withObjectIDs(predicate).has_value();
}

void INSidebarCounter::start(ManagedObjectContext &context, QList<Wanted> wanted)
{
    auto round = std::make_shared<Round>();
    round->owner = this;
    for (Wanted &node : wanted)
        node.predicate = PredicateTransfer::withObjectIDs(node.predicate).value_or(Predicate::falsePredicate());
    round->wanted = std::move(wanted);
    round->counts.resize(std::size_t(round->wanted.size()));
    round->errors.resize(std::size_t(round->wanted.size()));
    m_rounds.append(round);
    // One read per count: each is handed back as it is taken, not after the whole round.
    for (qsizetype index = 0; index < round->wanted.size(); ++index) {
        m_reader.read(
            context.sharedCoordinator(),
            [round, index](ManagedObjectContext &reading) {
                if (!round->cancelled.load())
                    round->count(reading, index);
            },
            [round, index](const Error &error) {
                if (!error.isNull())
                    round->errors[std::size_t(index)] = error;
                DispatchQueue::main()->async([round, index] {
                    if (round->owner)
                        round->owner->take(round, index);
                });
            });
    }
}

void INSidebarCounter::cancel()
{
    for (const std::shared_ptr<Round> &round : std::as_const(m_rounds)) {
        round->cancelled = true;
        round->owner = nullptr;
    }
    m_rounds.clear();
    m_reader.waitForReads();
}

void INSidebarCounter::take(const std::shared_ptr<Round> &round, qsizetype index)
{
    if (++round->handedBack == round->wanted.size()) {
        m_rounds.removeOne(round);
        round->owner = nullptr;
    }
    if (const Error &error = round->errors[std::size_t(index)]; !error.isNull())
        ContextAdditions::logError(error);
    m_counted(round->wanted.at(index), round->counts[std::size_t(index)]);
}
