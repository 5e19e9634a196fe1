// The changes of one sync iteration as the user reads them: one row per object, added, changed or
// deleted, named as sync's lists name it, with its new values in words. Rows are named only when
// shown (an iteration can hold a whole database). Owned by the sync page. Main thread only.
#pragma once

#include "Model/Sync/SPChangeSet.h"

#include <QAbstractTableModel>
#include <QHash>

class ManagedObjectContext;

class INSyncChangesModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { Change, Object, Values, ColumnCount };

    // The context must outlive the model.
    explicit INSyncChangesModel(ManagedObjectContext &context, QObject *parent = nullptr);

    // Shows these changes (an empty change set clears the list).
    void setChangeSet(const SPChangeSet &changeSet);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    enum class Kind { Added, Changed, Deleted };
    struct Row
    {
        Kind kind;
        QString objectID;
        SPChangeSet::Values values;
    };
    // Each value as "property: value", in the properties' order.
    QStringList valueTexts(const Row &row) const;
    QString objectText(const QString &uniqueID) const;
    // Whether the property holds a related object's id.
    bool isToOne(const Row &row, const QString &key) const;

    ManagedObjectContext &m_context;
    QList<Row> m_rows;
    // Naming an object reads the store: once per object shown.
    mutable QHash<QString, QString> m_objectTexts;
};
