// Log lines of the sync engine, through the logging facade, and the decisions sync takes between
// concurrent edits: each is logged and handed to an observer that tests may install. Safe on any thread
// for logging; the observer is set and called on the main thread.
#pragma once

#include <QString>

#include <functional>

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
};

namespace SyncLog {
void error(const QString &text);
void warning(const QString &text);
void info(const QString &text);

// Logs the decision and tells the observer.
void decision(const SPSyncDecision &decision);
using DecisionObserver = std::function<void(const SPSyncDecision &)>;
// Replaces the observer (empty removes it); returns the one before.
DecisionObserver setDecisionObserver(DecisionObserver observer);
} // namespace SyncLog
