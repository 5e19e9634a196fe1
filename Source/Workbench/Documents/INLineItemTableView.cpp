#include "Workbench/Documents/INLineItemTableView.h"

#include "ViewsAndControls/Controllers/TableViewAdditions.h"

#include <QDrag>
#include <QMimeData>
#include <QMouseEvent>

INLineItemTableView::INLineItemTableView(QWidget *parent)
    : QTableView(parent)
{
    setShowGrid(false);
    setSelectionBehavior(SelectRows);
    setSelectionMode(ExtendedSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(DragDrop);
    setDragDropOverwriteMode(false);
    setDefaultDropAction(Qt::MoveAction);
}

int INLineItemTableView::yPositionPastLastRow() const
{
    const int rows = model() ? model()->rowCount() : 0;
    if (rows == 0)
        return 0;
    return rowViewportPosition(rows - 1) + rowHeight(rows - 1);
}

void INLineItemTableView::mousePressEvent(QMouseEvent *event)
{
    QTableView::mousePressEvent(event);
    const bool extends = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier);
    const QModelIndex index = indexAt(event->position().toPoint());
    m_pressedIndex = event->button() == Qt::LeftButton && !extends ? QPersistentModelIndex(index) : QPersistentModelIndex();
}

void INLineItemTableView::mouseReleaseEvent(QMouseEvent *event)
{
    QTableView::mouseReleaseEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    // Editing starts on release, so that a press on a cell can still begin a drag of the line.
    if (m_pressedIndex.isValid() && index == m_pressedIndex && state() != EditingState
        && (model()->flags(index) & Qt::ItemIsEditable)) {
        setCurrentIndex(index);
        edit(index);
    }
    m_pressedIndex = QPersistentModelIndex();
}

void INLineItemTableView::startDrag(Qt::DropActions supportedActions)
{
    m_pressedIndex = QPersistentModelIndex();
    const QModelIndexList rows = selectionModel()->selectedRows();
    if (rows.isEmpty())
        return;
    QMimeData *data = model()->mimeData(rows);
    if (!data)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(data);
    // The lines as they look, the first of them when several move together.
    drag->setPixmap(TableViewAdditions::rowDragPixmap(this, rows.first().row()));
    drag->exec(supportedActions, defaultDropAction());
}
