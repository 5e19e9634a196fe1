// Counts the lists of sidebar nodes (and the application badge's overdue invoices) in the store on another
// thread, so that the window is not held while the store counts a year of 100,000 documents after every
// edit or open. The nodes asked for on one turn of the event loop are counted together, one round after
// the other, in their order, by a BackgroundStoreReader (a connection of its own to the store's file);
// each count comes back on the main thread as soon as it is taken (the pane of the node listed first need
// not wait for the others), where the caller keeps only the answers to its latest requests.
//
// The store alone is read there: the caller counts at once, in its own context, what the store cannot
// tell yet (unsaved changes, a filter naming a new object). Main thread only.
#pragma once

#include "Platform/Predicates/Predicate.h"
#include "Workbench/Support/BackgroundStoreReader.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class ManagedObjectContext;

class INSidebarCounter
{
public:
    // A count to take: what the node lists, and what to hand back with its count.
    struct Wanted
    {
        const void *node = nullptr;
        quint64 request = 0;
        QString entityName;
        PredicatePtr predicate;
    };
    // Told of each count on the main thread; none when the store could not count (the log says why).
    using Counted = std::function<void(const Wanted &wanted, std::optional<qsizetype> count)>;

    explicit INSidebarCounter(Counted counted);
    // Cancels (a round under way reads a store the window may be closing).
    ~INSidebarCounter();
    INSidebarCounter(const INSidebarCounter &) = delete;
    INSidebarCounter &operator=(const INSidebarCounter &) = delete;

    // Whether the predicate can be judged in another context (it names no new object).
    static bool canCount(const PredicatePtr &predicate);
    // Counts in the background what `context`'s store holds for each of `wanted` (each predicate one
    // canCount accepts), in their order, after the rounds started before.
    void start(ManagedObjectContext &context, QList<Wanted> wanted);
    // Drops every round not handed back yet, and waits for one under way to let go of the store.
    void cancel();
    // Whether a count asked for is not handed back yet.
    bool isCounting() const { return !m_rounds.isEmpty(); }

private:
    struct Round;

    void take(const std::shared_ptr<Round> &round, qsizetype index);

    Counted m_counted;
    BackgroundStoreReader m_reader;
    QList<std::shared_ptr<Round>> m_rounds; // not handed back whole yet
};
