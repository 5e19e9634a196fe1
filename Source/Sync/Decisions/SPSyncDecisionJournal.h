// The decisions sync took between edits that could not both stand, kept in the store so the user can
// see each (the object, the property, the value kept and the value dropped) and restore a dropped value.
// Stateless functions over the store's metadata; safe on any thread.
//
// Store metadata "SPSyncDecisions": a keyed archive of a dictionary
//   "entries"  array  one dictionary per decision, oldest first, at most kMaxEntries:
//     "when"          date     when the sync took it
//     "rule"          number   SPSyncDecision::Rule
//     "object"        string   the object's unique id
//     "key"           string   the property; absent for a whole object
//     "kept"          string   what stands, in words of the log
//     "dropped"       string   what was given up
//     "keptValue"     value    the value kept (change-set form: to-ones as unique ids); absent if none
//     "droppedValue"  value    the value dropped, or a dictionary of the dropped changes of an object
//     "restored"      bool     the user restored the dropped value
#pragma once

#include "Platform/Core/Error.h"
#include "Sync/SyncLog.h"

#include <QDateTime>
#include <QList>
#include <QVariantMap>

struct SPSyncDecisionEntry
{
    QDateTime when;
    SPSyncDecision decision;
    bool restored = false;
};

namespace SPSyncDecisionJournal {

inline const QString kMetadataKey = QStringLiteral("SPSyncDecisions");
// The oldest go first: the list shows recent decisions, it is no archive of all time.
inline constexpr qsizetype kMaxEntries = 500;

// The entries of a store's metadata; none when it holds none or they cannot be read (logged).
QList<SPSyncDecisionEntry> entries(const QVariantMap &metadata);
// The metadata value holding these entries (the newest kMaxEntries of them).
QVariant metadataValue(const QList<SPSyncDecisionEntry> &entries, Error *error = nullptr);
// The entries with the decisions taken at `when` added.
QList<SPSyncDecisionEntry> adding(QList<SPSyncDecisionEntry> entries, const QList<SPSyncDecision> &decisions,
                                  const QDateTime &when);

} // namespace SPSyncDecisionJournal
