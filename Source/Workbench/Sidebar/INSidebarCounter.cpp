#include "Workbench/Sidebar/INSidebarCounter.h"

#include "Additions/ContextAdditions.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PredicateTransfer.h"

#include <atomic>
#include <vector>

// One round of counts: filled on the main thread, counted on the reader's thread, handed back on the
// main thread.
struct INSidebarCounter::Round
{
    QList<Wanted> wanted; // predicates with objects as their IDs
    INSidebarCounter *owner = nullptr; // main thread; null once the counts are no longer wanted
    std::atomic<bool> cancelled { false };
    std::vector<std::optional<qsizetype>> counts;
    QList<Error> errors;

    void count(ManagedObjectContext &context)
    {
        counts.clear();
        errors.clear();
        for (const Wanted &node : std::as_const(wanted)) {
            if (cancelled.load())
                break;
            Error error;
            const qsizetype count = context.countForFetchRequest(
                FetchRequest(node.entityName, PredicateTransfer::withObjectsOf(node.predicate, context)), &error);
            counts.push_back(error.isNull() ? std::optional<qsizetype>(count) : std::nullopt);
            if (!error.isNull())
                errors.append(error);
        }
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
    m_rounds.append(round);
    m_reader.read(
        context.sharedCoordinator(),
        [round](ManagedObjectContext &reading) {
            if (!round->cancelled.load())
                round->count(reading);
        },
        [round](const Error &error) {
            if (!error.isNull())
                round->errors.append(error);
            DispatchQueue::main()->async([round] {
                if (round->owner)
                    round->owner->take(round);
            });
        });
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

void INSidebarCounter::take(const std::shared_ptr<Round> &round)
{
    m_rounds.removeOne(round);
    round->owner = nullptr;
    for (const Error &error : std::as_const(round->errors))
        ContextAdditions::logError(error);
    for (qsizetype index = 0; index < round->wanted.size(); ++index) {
        const std::optional<qsizetype> count
            = std::size_t(index) < round->counts.size() ? round->counts[std::size_t(index)] : std::nullopt;
        m_counted(round->wanted.at(index), count);
    }
}
