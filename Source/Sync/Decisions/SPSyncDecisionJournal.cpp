/*
 * Reads and writes the journal of sync decisions kept in the store's metadata under kMetadataKey,
 * as an archived property list whose "entries" are one map per decision. adding appends new
 * decisions to the entries read by entries, and metadataValue archives the result back into a
 * metadata value. The number of entries is capped at kMaxEntries in both adding and metadataValue,
 * so the oldest entries are the ones that go.
 */
#include "Sync/Decisions/SPSyncDecisionJournal.h"

#include "Model/Sync/SPChangeSet.h"

namespace {

const QString kEntriesKey = QStringLiteral("entries");
const QString kWhenKey = QStringLiteral("when");
const QString kRuleKey = QStringLiteral("rule");
const QString kObjectKey = QStringLiteral("object");
const QString kKeyKey = QStringLiteral("key");
const QString kKeptKey = QStringLiteral("kept");
const QString kDroppedKey = QStringLiteral("dropped");
const QString kKeptValueKey = QStringLiteral("keptValue");
const QString kDroppedValueKey = QStringLiteral("droppedValue");
const QString kRestoredKey = QStringLiteral("restored");

} // namespace

namespace SPSyncDecisionJournal {

QList<SPSyncDecisionEntry> entries(const QVariantMap &metadata)
{
    QList<SPSyncDecisionEntry> result;
    const QByteArray data = metadata.value(kMetadataKey).toByteArray();
    // A store without a journal, or with an empty one, reads as no entries and is not an error.
    if (data.isEmpty())
        return result;
    Error error;
    const std::optional<QVariantMap> root = SPChangeSet::unarchivedPropertyList(data, &error);
    // An archive that cannot be read is logged, and it yields no entries rather than a failure.
    if (!root) {
        SyncLog::error(QStringLiteral("Error: the sync decisions could not be read: %1").arg(error.toString()));
        return result;
    }
    for (const QVariant &item : root->value(kEntriesKey).toList()) {
        const QVariantMap values = item.toMap();
        const int rule = values.value(kRuleKey).toInt();
        // An item without an object id, or with a rule number outside 0 to IncomingWins, is
        // skipped rather than read as some other rule.
        if (values.value(kObjectKey).toString().isEmpty() || rule < 0 || rule > int(SPSyncDecision::Rule::IncomingWins))
            continue;
        SPSyncDecisionEntry entry;
        entry.when = values.value(kWhenKey).toDateTime();
        entry.decision = { SPSyncDecision::Rule(rule),
                           values.value(kObjectKey).toString(),
                           values.value(kKeyKey).toString(),
                           values.value(kKeptKey).toString(),
                           values.value(kDroppedKey).toString(),
                           values.value(kKeptValueKey),
                           values.value(kDroppedValueKey) };
        entry.restored = values.value(kRestoredKey).toBool();
        result.append(entry);
    }
    return result;
}

QVariant metadataValue(const QList<SPSyncDecisionEntry> &entries, Error *error)
{
    QVariantList items;
    // Only the newest kMaxEntries are written. For example, with 5 entries and a cap of 3, writing
    // starts at index 2.
    for (qsizetype index = std::max<qsizetype>(0, entries.size() - kMaxEntries); index < entries.size(); ++index) {
        const SPSyncDecisionEntry &entry = entries[index];
        QVariantMap values { { kWhenKey, entry.when },
                             { kRuleKey, int(entry.decision.rule) },
                             { kObjectKey, entry.decision.objectID },
                             { kKeptKey, entry.decision.kept },
                             { kDroppedKey, entry.decision.dropped },
                             { kRestoredKey, entry.restored } };
        // An empty key and invalid values are left out, and entries reads them back as an empty
        // string and an invalid QVariant.
        if (!entry.decision.key.isEmpty())
            values.insert(kKeyKey, entry.decision.key);
        if (entry.decision.keptValue.isValid())
            values.insert(kKeptValueKey, entry.decision.keptValue);
        if (entry.decision.droppedValue.isValid())
            values.insert(kDroppedValueKey, entry.decision.droppedValue);
        items.append(values);
    }
    const QByteArray data = SPChangeSet::archivedData(QVariantMap { { kEntriesKey, items } }, error);
    // When no archive could be made, the value is a null QVariant.
    return data.isEmpty() ? QVariant() : QVariant(data);
}

QList<SPSyncDecisionEntry> adding(QList<SPSyncDecisionEntry> entries, const QList<SPSyncDecision> &decisions,
                                  const QDateTime &when)
{
    for (const SPSyncDecision &decision : decisions)
        entries.append({ when, decision, false });
    if (entries.size() > kMaxEntries)
        entries.erase(entries.begin(), entries.begin() + (entries.size() - kMaxEntries));
    return entries;
}

} // namespace SPSyncDecisionJournal
