// The lines of one document as a table: title, quantity (in the row's unit), unit, price and total, one
// row per line in the document's order. Edits go through the lines editor (one undo step each, refused
// while the document is locked); the rows follow every change of the context. Main thread only.
#pragma once

#include <QAbstractTableModel>
#include <QList>
#include <QMetaObject>

class INEntryLineItemsEditor;
class MOEntry;
class MOLineItem;

class INLineItemsTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column { TitleColumn, QuantityColumn, UnitColumn, PriceColumn, TotalColumn, ColumnCount };

    explicit INLineItemsTableModel(INEntryLineItemsEditor &editor, QObject *parent = nullptr);
    ~INLineItemsTableModel() override;

    // Shows the editor's document (again), as it is now.
    void reload();
    MOLineItem *lineItemAtRow(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

signals:
    // An edit was refused (a locked document, text that is no number); the reason is for the user.
    void editRefused(const QString &reason);

private:
    INEntryLineItemsEditor &m_editor;
    QList<MOLineItem *> m_lines;
    QMetaObject::Connection m_changes;
};
