/*
 * A table view that reorders its own rows by drag and drop. The drag payload carries the view's
 * address and the dragged row, so drops from other views, or rows that no longer exist, are
 * refused. While a drag moves over the view, a highlight line marks where the row would land. On
 * drop, the mover callback receives the source row and the insertion row, and performs the actual
 * move.
 */
#include "Workbench/Settings/INReorderableTableView.h"

#include <QDrag>
#include <QDragEnterEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>

INReorderableTableView::INReorderableTableView(QWidget *parent)
    : QTableView(parent)
{ }

void INReorderableTableView::setMover(const QString &dragType, Mover mover)
{
    m_dragType = dragType;
    m_mover = std::move(mover);
    // Drag and drop is on only when both a non-empty type and a mover are given; passing an empty
    // type turns it off again.
    const bool reorders = !m_dragType.isEmpty() && m_mover;
    setDragEnabled(reorders);
    setAcceptDrops(reorders);
    setDragDropMode(reorders ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
    setDragDropOverwriteMode(false);
    setDefaultDropAction(Qt::MoveAction);
}

QMimeData *INReorderableTableView::dragData(int row) const
{
    auto *data = new QMimeData;
    // The payload is "<view address>:<row>", which draggedRow checks against this view.
    data->setData(m_dragType, QByteArray::number(quintptr(this)) + ':' + QByteArray::number(row));
    return data;
}

int INReorderableTableView::draggedRow(const QMimeData *data) const
{
    if (m_dragType.isEmpty() || !data || !data->hasFormat(m_dragType))
        return -1;
    const QList<QByteArray> parts = data->data(m_dragType).split(':');
    if (parts.size() != 2)
        return -1;
    bool isSource = false;
    bool isRow = false;
    const quintptr source = parts[0].toULongLong(&isSource);
    const int row = parts[1].toInt(&isRow);
    // Gives the row only if both parts parse, the address is this view and the row is inside the
    // current row count; otherwise it gives -1.
    return isSource && isRow && source == quintptr(this) && model() && row >= 0 && row < model()->rowCount() ? row : -1;
}

std::optional<int> INReorderableTableView::dropRow(const QMimeData *data, const QPoint &point) const
{
    if (draggedRow(data) < 0)
        return std::nullopt;
    // Example: a row at y 40 that is 20 high, with the point at y 52. Since 52 >= 40 + 10, the
    // drop goes to row + 1.
    const int row = rowAt(point.y());
    // Below the last row, or in an empty table, the drop appends at rowCount. The model is present
    // here because draggedRow succeeded.
    if (row < 0)
        return model()->rowCount();
    // The lower half of a row drops below it.
    return point.y() >= rowViewportPosition(row) + rowHeight(row) / 2 ? row + 1 : row;
}

void INReorderableTableView::startDrag(Qt::DropActions supportedActions)
{
    // Only the last selected row is dragged.
    const QModelIndexList rows = selectionModel() ? selectionModel()->selectedRows() : QModelIndexList();
    if (m_dragType.isEmpty() || rows.isEmpty()) {
        // Without a drag type or a selection, the default drag of QTableView is used.
        QTableView::startDrag(supportedActions);
        return;
    }
    auto *drag = new QDrag(this);
    drag->setMimeData(dragData(rows.last().row()));
    // The drag image is the row's strip, from its first column to its last.
    drag->setPixmap(viewport()->grab(visualRect(rows.last().siblingAtColumn(0)).united(
        visualRect(rows.last().siblingAtColumn(model()->columnCount() - 1)))));
    // exec returns when the drag ends, and the line is cleared even if the drop happened outside
    // this view.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    showDropLine(std::nullopt);
}

void INReorderableTableView::dragEnterEvent(QDragEnterEvent *event)
{
    // Anything not dragged from this view is refused.
    if (draggedRow(event->mimeData()) < 0) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void INReorderableTableView::dragMoveEvent(QDragMoveEvent *event)
{
    // The line follows every move and is hidden, with the event ignored, where no drop is
    // possible.
    const std::optional<int> row = dropRow(event->mimeData(), event->position().toPoint());
    showDropLine(row);
    if (!row) {
        event->ignore();
        return;
    }
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void INReorderableTableView::dragLeaveEvent(QDragLeaveEvent *event)
{
    showDropLine(std::nullopt);
    event->accept();
}

void INReorderableTableView::dropEvent(QDropEvent *event)
{
    const int from = draggedRow(event->mimeData());
    const std::optional<int> to = dropRow(event->mimeData(), event->position().toPoint());
    showDropLine(std::nullopt);
    if (from < 0 || !to || !m_mover) {
        event->ignore();
        return;
    }
    // to is an insertion position counted before the move, from 0 to rowCount. Example: dragging
    // row 1 onto the lower half of row 3 gives from 1 and to 4.
    m_mover(from, *to);
    event->setDropAction(Qt::MoveAction);
    event->accept();
}

void INReorderableTableView::showDropLine(std::optional<int> row)
{
    // No repaint is needed when the line stays put.
    if (m_dropLine == row)
        return;
    m_dropLine = row;
    viewport()->update();
}

void INReorderableTableView::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    if (!m_dropLine || !model())
        return;
    const int rows = model()->rowCount();
    // The line is drawn at the top edge of the target row. For a drop at the end it goes on the
    // last row's bottom edge: with 3 rows and a drop line of 3, it sits at the bottom of row 2. An
    // empty table draws it at 0.
    const int y = rows == 0 ? 0
        : *m_dropLine < rows ? rowViewportPosition(*m_dropLine)
                             : rowViewportPosition(rows - 1) + rowHeight(rows - 1) - 1;
    QPainter painter(viewport());
    painter.setPen(QPen(palette().color(QPalette::Highlight), 2));
    painter.drawLine(0, y, viewport()->width(), y);
}
