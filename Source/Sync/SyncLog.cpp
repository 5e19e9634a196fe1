/*
 * Sends sync log lines through the logging facade under the "sync" category. For each decision it
 * writes an info line, adds the decision to the calling thread's innermost collector, and then
 * calls the observer. The observer is copied while the mutex is held and called only after the
 * lock is released. Collectors form one chain per thread: each constructor puts itself first and
 * each destructor puts back the one before, so collectors must end in the reverse order of their
 * making, as scoped objects do.
 */
#include "Sync/SyncLog.h"

#include "Logging/LGLog.h"
#include "Model/Sync/SPChangeSet.h"

#include <mutex>

namespace {

std::mutex s_observerMutex;
SyncLog::DecisionObserver s_observer;
thread_local SyncLog::DecisionCollector *t_collector = nullptr;

QString ruleText(SPSyncDecision::Rule rule)
{
    switch (rule) {
    case SPSyncDecision::Rule::DeletionWins:
        return QStringLiteral("deletion wins");
    case SPSyncDecision::Rule::LaterStampWins:
        return QStringLiteral("later change wins");
    case SPSyncDecision::Rule::IncomingWins:
        return QStringLiteral("incoming change wins");
    }
    return {};
}

} // namespace

namespace SyncLog {

void error(const QString &text)
{
    LGLog::logText(LGLogFlag::Error, "sync", text);
}

void warning(const QString &text)
{
    LGLog::logText(LGLogFlag::Warning, "sync", text);
}

void info(const QString &text)
{
    LGLog::logText(LGLogFlag::Info, "sync", text);
}

void decision(const SPSyncDecision &decision)
{
    // A property conflict is named as object and key, for example "A1.title"; a whole-object
    // conflict is named by the object id alone.
    const QString what = decision.key.isEmpty() ? decision.objectID : decision.objectID + QLatin1Char('.') + decision.key;
    info(QStringLiteral("Sync conflict on %1: %2, kept %3 over %4")
             .arg(what, ruleText(decision.rule), decision.kept, decision.dropped));
    // Only the innermost collector receives the decision; collectors further out on this thread
    // never see it.
    if (t_collector)
        t_collector->m_decisions.append(decision);
    DecisionObserver observer;
    {
        const std::lock_guard<std::mutex> lock(s_observerMutex);
        // The copy lets the observer run without the lock held, so an observer that calls
        // setDecisionObserver does not deadlock on the non-recursive mutex.
        observer = s_observer;
    }
    if (observer)
        observer(decision);
}

void localChangesGiveWay(const SPChangeSet &local, const SPChangeSet &incoming)
{
    using Rule = SPSyncDecision::Rule;
    // A deletion on one side wins over the other side's changes of the object.
    const auto deletionsWin = [](const SPChangeSet &deleting, const SPChangeSet &changing, const QString &kept,
                                 const QString &dropped) {
        // Each deleted object that the other side inserted or updated is a conflict. The dropped
        // value is the other side's update map, or its insert map when it has no update.
        for (const QString &objectID : deleting.deletedObjects()) {
            if (changing.insertedObjects().contains(objectID) || changing.updatedObjects().contains(objectID))
                decision({ Rule::DeletionWins, objectID, {}, kept, dropped, {},
                           changing.updatedObjects().value(objectID, changing.insertedObjects().value(objectID)) });
        }
    };
    // Both directions are checked: incoming deletions against local changes, then local deletions
    // against incoming changes.
    deletionsWin(incoming, local, QStringLiteral("incoming deletion"), QStringLiteral("local change"));
    deletionsWin(local, incoming, QStringLiteral("local deletion"), QStringLiteral("incoming change"));
    // No local value to give way: tens of thousands of incoming objects need no look.
    if (local.updatedObjects().isEmpty() && local.insertedObjects().isEmpty())
        return;
    for (const SPChangeSet::ObjectValues *objects : { &incoming.updatedObjects(), &incoming.insertedObjects() }) {
        for (auto it = objects->cbegin(); it != objects->cend(); ++it) {
            // A local deletion of this object was already logged as a deletion win, so its values
            // need no comparison.
            if (local.deletedObjects().contains(it.key()))
                continue;
            // The local values are the update map, else the insert map, else an empty map, which
            // can match no key.
            const SPChangeSet::Values values = local.updatedObjects().value(it.key(), local.insertedObjects().value(it.key()));
            for (auto value = it.value().cbegin(); value != it.value().cend(); ++value) {
                // Only keys set on both sides to different values conflict. For example, an
                // incoming title "B" against a local title "A" logs IncomingWins, kept "B",
                // dropped "A"; equal values log nothing.
                if (values.contains(value.key()) && values.value(value.key()) != value.value())
                    decision({ Rule::IncomingWins, it.key(), value.key(), QStringLiteral("incoming"), QStringLiteral("local"),
                               value.value(), values.value(value.key()) });
            }
        }
    }
}

DecisionObserver setDecisionObserver(DecisionObserver observer)
{
    const std::lock_guard<std::mutex> lock(s_observerMutex);
    // The previous observer is returned so that a caller can put it back later.
    return std::exchange(s_observer, std::move(observer));
}

DecisionCollector::DecisionCollector()
    : m_outer(std::exchange(t_collector, this))
{ }

DecisionCollector::~DecisionCollector()
{
    // Puts back the collector that was innermost before this one was made.
    t_collector = m_outer;
}

} // namespace SyncLog
