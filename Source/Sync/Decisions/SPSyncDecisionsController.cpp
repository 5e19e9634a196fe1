/*
 * Shows the store's sync decision journal as a five-column table, newest first, and can put a
 * dropped property value back. reload reads the journal from the coordinator's metadata and
 * reverses it, so row 0 is the newest entry; restore depends on that reversal to find the stored
 * entry again. canRestore gates restore. restore converts the dropped value to the property's
 * current form, sets it inside an undo group, then marks the entry restored both in the store's
 * metadata and in the rows. data and headerData build each column's text through SPSyncObjectText.
 */
#include "Sync/Decisions/SPSyncDecisionsController.h"

#include "Model/Sync/ContextSync.h"
#include "Model/Sync/SPChangeSet.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/AttributeDescription.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/RelationshipDescription.h"
#include "Platform/Undo/UndoManager.h"
#include "Sync/Decisions/SPSyncObjectText.h"
#include "Sync/SyncLog.h"

#include <QLocale>

#include <algorithm>

SPSyncDecisionsController::SPSyncDecisionsController(ManagedObjectContext &context, QObject *parent)
    : QAbstractTableModel(parent)
    , m_context(context)
{
    // The table is filled at once, so a view attached right after construction already sees the
    // rows.
    reload();
}

void SPSyncDecisionsController::reload()
{
    beginResetModel();
    const PersistentStoreCoordinator *coordinator = m_context.persistentStoreCoordinator();
    // Without a coordinator or an open store the list is empty rather than read from nowhere.
    m_entries = coordinator && coordinator->hasStore() ? SPSyncDecisionJournal::entries(coordinator->metadata())
                                                       : QList<SPSyncDecisionEntry>();
    // The journal is stored oldest first. Reversing it makes row 0 the newest, and restore relies
    // on this order to map a row back to its stored position.
    std::reverse(m_entries.begin(), m_entries.end());
    endResetModel();
}

bool SPSyncDecisionsController::canRestore(int row) const
{
    if (row < 0 || row >= m_entries.size())
        return false;
    const SPSyncDecisionEntry &chosen = m_entries[row];
    // A whole-object decision has an empty key and cannot be restored. Nor can an entry with no
    // dropped value, one already restored, or one whose object no longer resolves by its unique
    // id.
    return !chosen.restored && !chosen.decision.key.isEmpty() && chosen.decision.droppedValue.isValid()
        && ContextSync::objectForUniqueID(m_context, chosen.decision.objectID);
}

bool SPSyncDecisionsController::restore(int row, Error *error)
{
    const auto refuse = [&](const QString &why) {
        return Error::set(error, Error::kAppDomain, Error::kAppCode, why);
    };
    // canRestore also checks that row is in range, so the indexing of m_entries below is in
    // bounds.
    if (!canRestore(row))
        return refuse(localizedAppString(QStringLiteral("This value cannot be restored: its object is gone or it was restored already.")));
    const SPSyncDecision &decision = m_entries[row].decision;
    ManagedObject *object = ContextSync::objectForUniqueID(m_context, decision.objectID);
    const QVariant &dropped = decision.droppedValue;
    QVariant value;
    if (const AttributeDescription *attribute = object->entity().attribute(decision.key)) {
        // A cleared dropped value sets the attribute to an invalid QVariant. Any other value must
        // coerce to the attribute's type; if coercion fails, restore refuses rather than writing
        // an invalid value.
        value = SPChangeSet::isClearedValue(dropped) ? QVariant() : attribute->coerced(dropped);
        if (!SPChangeSet::isClearedValue(dropped) && !value.isValid())
            return refuse(localizedAppString(QStringLiteral("The dropped value no longer fits “%1”.")).arg(decision.key));
    } else if (const RelationshipDescription *relationship = object->entity().relationship(decision.key);
               relationship && !relationship->toMany) {
        // For a to-one relationship the dropped value is the target's unique id, and it is
        // resolved to the live object. A to-many relationship reaches the refusal below instead.
        if (!SPChangeSet::isClearedValue(dropped)) {
            ManagedObject *target = ContextSync::objectForUniqueID(m_context, dropped.toString());
            if (!target)
                return refuse(localizedAppString(QStringLiteral("The object the dropped value named is gone.")));
            value = target->toVariant();
        }
    } else {
        return refuse(localizedAppString(QStringLiteral("“%1” is no property of this object any more.")).arg(decision.key));
    }
    // The grouping makes the restore one undo step under its action name. Without an undo manager
    // the edit is still made, just not undoable.
    UndoManager *undo = m_context.undoManager();
    if (undo)
        undo->beginUndoGrouping();
    object->setValueForKey(value, decision.key);
    if (undo) {
        undo->setActionName(localizedAppString(QStringLiteral("Restore Synced Value")));
        undo->endUndoGrouping();
    }

    // The list remembers it, so the same value is not offered twice.
    PersistentStoreCoordinator *coordinator = m_context.persistentStoreCoordinator();
    QList<SPSyncDecisionEntry> stored = SPSyncDecisionJournal::entries(coordinator->metadata());
    // The displayed row maps back to the stored list by reversal: with 10 stored entries, row 0 is
    // stored index 9 and row 9 is stored index 0. The bounds check keeps an index outside the
    // re-read list from being written.
    const qsizetype storedRow = stored.size() - 1 - row;
    if (storedRow >= 0 && storedRow < stored.size()) {
        stored[storedRow].restored = true;
        Error journalError;
        const QVariant journal = SPSyncDecisionJournal::metadataValue(stored, &journalError);
        // A failure to write the journal is only logged. The value itself is already set on the
        // object, so restore still reports success.
        if (!journal.isValid() || !coordinator->setMetadata({ { SPSyncDecisionJournal::kMetadataKey, journal } }, &journalError))
            SyncLog::error(QStringLiteral("Error: the sync decisions could not be kept: %1").arg(journalError.toString()));
    }
    // The row is marked restored even if the journal was not written, so the view updates and
    // canRestore refuses this row until the next reload.
    m_entries[row].restored = true;
    emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
    return true;
}

int SPSyncDecisionsController::rowCount(const QModelIndex &parent) const
{
    // The table is flat: only the invisible root has rows.
    return parent.isValid() ? 0 : int(m_entries.size());
}

int SPSyncDecisionsController::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant SPSyncDecisionsController::data(const QModelIndex &index, int role) const
{
    // Only display text is offered; every other role gets an empty value.
    if (!index.isValid() || index.row() >= m_entries.size() || role != Qt::DisplayRole)
        return {};
    const SPSyncDecisionEntry &shown = m_entries[index.row()];
    switch (index.column()) {
    case When:
        return QLocale().toString(shown.when.toLocalTime(), QLocale::ShortFormat);
    case Object:
        return SPSyncObjectText::objectText(m_context, shown.decision.objectID);
    case Property:
        return shown.decision.key.isEmpty() ? localizedAppString(QStringLiteral("(the whole object)")) : shown.decision.key;
    case Kept:
        // A deletion that won over a whole object has no kept value to show, so this column reads
        // "deleted" instead.
        return shown.decision.rule == SPSyncDecision::Rule::DeletionWins && shown.decision.key.isEmpty()
            ? localizedAppString(QStringLiteral("deleted"))
            : SPSyncObjectText::valueText(m_context, shown.decision.keptValue);
    case Dropped:
        return shown.restored ? localizedAppString(QStringLiteral("%1 (restored)")).arg(SPSyncObjectText::valueText(m_context, shown.decision.droppedValue))
                              : SPSyncObjectText::valueText(m_context, shown.decision.droppedValue);
    default:
        return {};
    }
}

QVariant SPSyncDecisionsController::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case When:
        return localizedAppString(QStringLiteral("When"));
    case Object:
        return localizedAppString(QStringLiteral("Object"));
    case Property:
        return localizedAppString(QStringLiteral("Property"));
    case Kept:
        return localizedAppString(QStringLiteral("Value Kept"));
    case Dropped:
        return localizedAppString(QStringLiteral("Value Dropped"));
    default:
        return {};
    }
}
