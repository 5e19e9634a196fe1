#include "Workbench/Documents/INLineItemTableView.h"

#include "ViewsAndControls/Additions/ViewAdditions.h"
#include "ViewsAndControls/Controllers/TableViewAdditions.h"

#include <QCoreApplication>
#include <QDrag>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QScopedValueRollback>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// The layouts one change may need in turn: the rows and columns, then the scroll bar that came or went.
constexpr int kLayoutPasses = 3;

} // namespace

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
    setHorizontalScrollMode(ScrollPerPixel);
    ViewAdditions::preferUnshapedText(this);
    // A title too long for its column ends in an ellipsis instead of a second line cut by the row; the
    // description wraps on its own (INLineItemTableRowDelegate).
    setWordWrap(false);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
        if (column != m_fillingColumn)
            fitFillingColumn();
    });
    // Qt's table lays itself out after a reset, or after a row or a column changed size, from a timer,
    // which comes after the window's next paint: a document shown (its rows' heights and its columns set)
    // was drawn twice. A posted call comes before that paint. A column the user drags keeps Qt's own way,
    // which lays out once the drag ends.
    disconnect(verticalHeader(), SIGNAL(sectionResized(int,int,int)), this, SLOT(rowResized(int,int,int)));
    disconnect(horizontalHeader(), SIGNAL(sectionResized(int,int,int)), this, SLOT(columnResized(int,int,int)));
    connect(verticalHeader(), &QHeaderView::sectionResized, this, &INLineItemTableView::layOutBeforePaint);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column, int oldWidth, int newWidth) {
        if (QGuiApplication::mouseButtons() != Qt::NoButton && horizontalHeader()->underMouse())
            columnResized(column, oldWidth, newWidth);
        else
            layOutBeforePaint();
    });
}

void INLineItemTableView::layOutBeforePaint()
{
    if (m_layingOut) {
        m_layOutAgain = true;
        return;
    }
    if (std::exchange(m_layoutPosted, true))
        return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_layoutPosted = false;
            const QScopedValueRollback layingOut(m_layingOut, true);
            // The layout may change sizes again: the scroll area shows or hides its scroll bars on a call it
            // posts (which would come after the paint too), the viewport narrows and the columns are fitted
            // to it. Those are laid out here as well.
            for (int pass = 0; pass < kLayoutPasses; ++pass) {
                m_layOutAgain = false;
                doItemsLayout();
                QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
                if (!m_layOutAgain)
                    break;
            }
        },
        Qt::QueuedConnection);
}

void INLineItemTableView::setFillingColumn(int column, int minimumWidth)
{
    m_fillingColumn = column;
    m_fillingMinimumWidth = minimumWidth;
    fitFillingColumn();
}

void INLineItemTableView::setFittedColumn(int column, int width, int minimumWidth, int fillingWanted)
{
    m_fittedColumn = column;
    m_fittedWidth = width;
    m_fittedMinimumWidth = minimumWidth;
    m_fillingWantedWidth = fillingWanted;
    fitFillingColumn();
}

std::pair<int, int> INLineItemTableView::sharedWidths(int room, int fillingMinimum, int fillingWanted, int fittedWidth,
                                                      int fittedMinimum)
{
    const int wanted = std::max(fillingMinimum, fillingWanted);
    const int fitted = std::max(std::min(fittedWidth, fittedMinimum), std::min(fittedWidth, room - wanted));
    return { std::max(fillingMinimum, room - fitted), fitted };
}

void INLineItemTableView::fitFillingColumn()
{
    if (m_fitting || m_fillingColumn < 0 || !model() || m_fillingColumn >= model()->columnCount()
        || isColumnHidden(m_fillingColumn))
        return;
    const bool fitted = m_fittedColumn >= 0 && m_fittedColumn < model()->columnCount() && !isColumnHidden(m_fittedColumn);
    int others = 0;
    for (int column = 0; column < model()->columnCount(); ++column)
        if (column != m_fillingColumn && !(fitted && column == m_fittedColumn) && !isColumnHidden(column))
            others += columnWidth(column);
    const auto [filling, fittedWidth] = sharedWidths(viewport()->width() - others, m_fillingMinimumWidth,
                                                     m_fillingWantedWidth, fitted ? m_fittedWidth : 0,
                                                     fitted ? m_fittedMinimumWidth : 0);
    m_fitting = true;
    if (fitted && fittedWidth != columnWidth(m_fittedColumn))
        setColumnWidth(m_fittedColumn, fittedWidth);
    if (filling != columnWidth(m_fillingColumn))
        setColumnWidth(m_fillingColumn, filling);
    m_fitting = false;
}

void INLineItemTableView::reset()
{
    QTableView::reset();
    layOutBeforePaint();
}

bool INLineItemTableView::viewportEvent(QEvent *event)
{
    const bool handled = QTableView::viewportEvent(event);
    if (event->type() == QEvent::Resize)
        fitFillingColumn();
    return handled;
}

int INLineItemTableView::yPositionPastLastRow() const
{
    const int rows = model() ? model()->rowCount() : 0;
    if (rows == 0)
        return 0;
    return rowViewportPosition(rows - 1) + rowHeight(rows - 1);
}

QModelIndex INLineItemTableView::typedCellBeside(const QModelIndex &from, bool forward) const
{
    const QAbstractItemModel *cells = model();
    if (!cells || !from.isValid())
        return {};
    const int columns = cells->columnCount();
    const int rows = cells->rowCount();
    const QHeaderView *header = horizontalHeader();
    // In the order the columns are shown, which the user may have changed.
    int visual = header->visualIndex(from.column());
    for (int row = from.row(); row >= 0 && row < rows; row += forward ? 1 : -1) {
        for (visual += forward ? 1 : -1; visual >= 0 && visual < columns; visual += forward ? 1 : -1) {
            const int column = header->logicalIndex(visual);
            const QModelIndex cell = cells->index(row, column);
            if (!isColumnHidden(column) && (cells->flags(cell) & Qt::ItemIsEditable))
                return cell;
        }
        visual = forward ? -1 : columns;
    }
    return {};
}

QModelIndex INLineItemTableView::moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex current = currentIndex();
    const bool forward = cursorAction == MoveNext;
    // A document that cannot be typed in (a locked one) walks its cells as any table does.
    if ((cursorAction != MoveNext && cursorAction != MovePrevious) || !current.isValid()
        || !((model()->flags(current) & Qt::ItemIsEditable) || typedCellBeside(current, forward).isValid()
             || typedCellBeside(current, !forward).isValid()))
        return QTableView::moveCursor(cursorAction, modifiers);
    const QModelIndex next = typedCellBeside(current, forward);
    if (next.isValid() || !forward)
        return next.isValid() ? next : current;
    m_tabbedPastEnd = true;
    // After the cell's editor has closed and committed, not while it is closing; no cell is current
    // meanwhile, so none opens again.
    QTimer::singleShot(0, this, [this] { emit tabbedPastLastCell(); });
    return {};
}

void INLineItemTableView::keyPressEvent(QKeyEvent *event)
{
    m_tabbedPastEnd = false;
    QTableView::keyPressEvent(event);
    if (m_tabbedPastEnd)
        event->accept();
    m_tabbedPastEnd = false;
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
