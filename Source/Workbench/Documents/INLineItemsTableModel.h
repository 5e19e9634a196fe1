// The lines of one document as a table: title, description, quantity and unit, the second quantity and
// its unit (for lines that multiply two quantities), price, discount, tax and total, one row per line in
// the document's order. Edits go through the lines editor (one undo step each, refused
// while the document is locked); the rows follow every change of the context. Lines are dragged as their
// object-ID URLs; a drop between rows moves this document's lines there, copies lines of another
// document and makes lines of catalogue items, as the editor decides. Main thread only.
#pragma once

#include "Model/Entities/MOLineItem.h" // complete for the signal's meta type
#include "Platform/ObjectStore/ManagedObjectHold.h"
#include "Workbench/Documents/INEntryLineItemsEditor.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QMetaObject>

class MOEntry;
struct ObjectsChange;

class INLineItemsTableModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        TitleColumn,
        DescriptionColumn,
        QuantityColumn,
        UnitColumn,
        Quantity2Column,
        Unit2Column,
        PriceColumn,
        DiscountColumn,
        TaxColumn,
        TotalColumn,
        ColumnCount
    };
    // The current choice of a pop-up cell (unit, second unit, tax): the object as a key-value value,
    // null for none. setData() with it (Qt::EditRole) chooses.
    static constexpr int ChoiceRole = Qt::UserRole + 0x32;
    // One entry of a pop-up cell.
    struct Choice
    {
        QString title;
        QVariant value; // the object as a key-value value; null for none
    };
    // setData() with this role on a line's title cell puts the catalogue item (a key-value object value)
    // in the line's place.
    static constexpr int CatalogItemRole = Qt::UserRole + 0x31;

    explicit INLineItemsTableModel(INEntryLineItemsEditor &editor, QObject *parent = nullptr);
    ~INLineItemsTableModel() override;

    // Shows the editor's document (again), as it is now.
    void reload();
    // Whether the row's line carries a description (items and notes).
    bool hasDescription(int row) const;
    MOLineItem *lineItemAtRow(int row) const;
    // Whether the cell is chosen from a pop-up (the units and the tax), and what it offers.
    static bool isChoiceColumn(int column);
    QList<Choice> choices(const QModelIndex &index) const;
    // Whether any line multiplies two quantities, so the second quantity's columns are worth showing.
    bool anyLineUsesSecondQuantity() const;

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    QStringList mimeTypes() const override;
    QMimeData *mimeData(const QModelIndexList &indexes) const override;
    Qt::DropActions supportedDragActions() const override;
    Qt::DropActions supportedDropActions() const override;
    // A drop between rows (row ≥ 0 under the root), or below the last row (row -1 under the root, which
    // is the only place an empty document can take a drop), as the editor's validateDrop allows.
    bool canDropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                         const QModelIndex &parent) const override;
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;
    // The editor's view of a drag: the lines and catalogue items it names in this store.
    INEntryLineItemsEditor::Drag dragFromMimeData(const QMimeData &data) const;

signals:
    // Lines were dropped, or put in place of a typed line (`continueTyping`); the view selects them.
    void lineItemsPlaced(const QList<MOLineItem *> &lineItems, bool continueTyping);
    // An edit was refused (a locked document, text that is no number), of the cell at `index` (invalid
    // when no cell); the reason is for the user, and the line keeps its value.
    void editRefused(const QString &reason, const QModelIndex &index = {});

private:
    // Follows a change of the context: only the rows whose lines changed in place (and the subtotals
    // below them), else every row.
    void takeChange(const ObjectsChange &change);
    // The rows of the shown lines that the change updated, when it changed nothing else a row shows.
    bool rowsChangedInPlace(const ObjectsChange &change, QList<int> *rows) const;

    INEntryLineItemsEditor &m_editor;
    QList<MOLineItem *> m_lines;
    QHash<const MOLineItem *, int> m_rows;
    // The shown lines are held: a held document lets go of its lines when the context releases unused
    // objects, and the rows would point at released ones.
    QList<ManagedObjectHold> m_holds;
    QMetaObject::Connection m_changes;
};
