// The "sync decisions" list of one open database: the decisions sync kept in its store (edits that lost
// under the rules: a deletion beats an edit, the later change wins per property), newest first, as a
// table of the object, the property, the value kept and the value dropped; and restoring a dropped
// value as the user's own edit (an undo step, saved and synced like any other). A sync settings pane or
// a window shows it through SPSyncDecisionsView or a view of its own. Main thread only.
#pragma once

#include "Platform/Core/Error.h"
#include "Sync/Decisions/SPSyncDecisionJournal.h"

#include <QAbstractTableModel>

class ManagedObjectContext;

class SPSyncDecisionsController : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { When, Object, Property, Kept, Dropped, ColumnCount };

    // The context must outlive the controller.
    explicit SPSyncDecisionsController(ManagedObjectContext &context, QObject *parent = nullptr);

    // Reads the list from the store again (after a sync).
    void reload();
    const SPSyncDecisionEntry &entry(int row) const { return m_entries[row]; }

    // Whether the dropped value of the row can be put back: one property of an object that exists, not
    // restored yet.
    bool canRestore(int row) const;
    // Puts the dropped value back as the user's edit ("Restore Synced Value", undoable) and marks the
    // row restored. False and *error when it cannot.
    bool restore(int row, Error *error = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    ManagedObjectContext &m_context;
    QList<SPSyncDecisionEntry> m_entries; // newest first
};
