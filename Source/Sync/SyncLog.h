// Log lines of the sync engine, through the logging facade, and the decisions sync takes between
// concurrent edits: each is logged and handed to an observer that tests may install. Safe on any thread
// for logging; the observer is set and called on the main thread.
#pragma once

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>

class SPChangeSet;

// One decision between edits that could not both stand: what was kept, what was given up and why.
struct SPSyncDecision
{
    enum class Rule {
        DeletionWins, // an object deleted on one side loses every change made to it elsewhere
        LaterStampWins, // two devices changed one property: the higher change stamp is kept
        IncomingWins, // a local, not yet pushed value gave way to a value taken in from another device
    };
    Rule rule = Rule::DeletionWins;
    QString objectID;
    QString key; // empty for a whole object
    QString kept; // what stands: an iteration, "deletion", or "incoming"
    QString dropped; // what was given up
    // The values, as change sets hold them (to-one values as unique ids, cleared ones as the cleared
    // marker): of one property where `key` is set, else the dropped changes of the object (a map).
    QVariant keptValue;
    QVariant droppedValue;
};

namespace SyncLog {
void error(const QString &text);
void warning(const QString &text);
void info(const QString &text);

// Logs the decision and tells the observer.
void decision(const SPSyncDecision &decision);
// Logs each decision by which `incoming` overrules `local`, changes not yet pushed: a deletion on one
// side of an object changed on the other (the deletion wins), an incoming value of a property set here
// to another value (the incoming value wins).
void localChangesGiveWay(const SPChangeSet &local, const SPChangeSet &incoming);
using DecisionObserver = std::function<void(const SPSyncDecision &)>;
// Replaces the observer (empty removes it); returns the one before.
DecisionObserver setDecisionObserver(DecisionObserver observer);

// Collects the decisions this thread takes while it lives (one sync keeps them where the user can see
// them). Collectors nest: each one sees the decisions taken while it is the innermost.
class DecisionCollector
{
public:
    DecisionCollector();
    ~DecisionCollector();
    DecisionCollector(const DecisionCollector &) = delete;
    DecisionCollector &operator=(const DecisionCollector &) = delete;

    const QList<SPSyncDecision> &decisions() const { return m_decisions; }

private:
    friend void decision(const SPSyncDecision &decision);
    QList<SPSyncDecision> m_decisions;
    DecisionCollector *m_outer = nullptr;
};
} // namespace SyncLog
