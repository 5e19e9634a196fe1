/*
 * Draws a menu button at the right edge of one column's cell while the mouse is over that row, and
 * turns a left-click on the button into the view's context-menu request. The delegate filters the
 * viewport's events to track the hovered row in m_mouseInsideRow. paint, editorEvent and the
 * tooltip all read that row. controlRectInCell gives all three the same square, so a click or a
 * tip lands where the button was drawn. setMouseInsideRow repaints only the old and new rows'
 * cells.
 */
#include "Workbench/Content/INMouseOverTableCellView.h"

#include "ViewsAndControls/Controls/Icons.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOption>
#include <QToolTip>

namespace {

// The control's margin inside its cell.
constexpr int kControlMargin = 2;

} // namespace

INMouseOverTableCellView::INMouseOverTableCellView(QAbstractItemView *view, int column, QString toolTip)
    : QStyledItemDelegate(view)
    , m_column(column)
    , m_toolTip(std::move(toolTip))
{
    view->setItemDelegateForColumn(column, this);
    // With mouse tracking, moves without a pressed button reach the viewport, so hovering alone
    // updates the row.
    view->setMouseTracking(true);
    // Mouse events go to the viewport, not to the view, so the filter sits on the viewport.
    view->viewport()->installEventFilter(this);
}

QAbstractItemView *INMouseOverTableCellView::view() const
{
    return qobject_cast<QAbstractItemView *>(parent());
}

QRect INMouseOverTableCellView::controlRectInCell(const QRect &cell)
{
    // A square as tall as the cell less both margins, never negative: a 24-pixel-high cell gives a
    // 20-pixel side, placed 2 pixels in from the right edge and from the top.
    const int side = std::max(0, cell.height() - 2 * kControlMargin);
    return QRect(cell.right() - side - kControlMargin, cell.top() + kControlMargin, side, side);
}

QRect INMouseOverTableCellView::controlRect(int row) const
{
    // Empty for any row but the hovered one, so the tooltip only shows over a control that is
    // drawn.
    if (!view() || row < 0 || row != m_mouseInsideRow || !view()->model())
        return {};
    return controlRectInCell(view()->visualRect(view()->model()->index(row, m_column)));
}

void INMouseOverTableCellView::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // Rows without the mouse paint as the standard delegate paints them.
    if (index.row() != m_mouseInsideRow) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The text gives way to the control.
    const QRect control = controlRectInCell(option.rect);
    QStyleOptionViewItem text(option);
    // The text is laid out in a rect that ends a margin short of the button, so it stops before
    // the control instead of running under it.
    text.rect.setRight(control.left() - kControlMargin);
    QStyledItemDelegate::paint(painter, text, index);
    QStyleOptionToolButton button;
    button.rect = control;
    button.state = QStyle::State_Enabled | QStyle::State_AutoRaise | QStyle::State_MouseOver;
    button.icon = Icons::icon(QStringLiteral("application-menu"));
    // Two pixels smaller than the button on each axis, leaving a border around the icon.
    button.iconSize = control.size() - QSize(4, 4);
    button.toolButtonStyle = Qt::ToolButtonIconOnly;
    const QWidget *widget = option.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawComplexControl(QStyle::CC_ToolButton, &button, painter, widget);
}

bool INMouseOverTableCellView::editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                                           const QModelIndex &index)
{
    // Only a release counts, and only on the hovered row, the one where the button is drawn.
    if (event->type() == QEvent::MouseButtonRelease && view() && index.row() == m_mouseInsideRow) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        const QRect control = controlRectInCell(option.rect);
        if (mouse->button() == Qt::LeftButton && control.contains(mouse->position().toPoint())) {
            // The list's own menu for the row, opened as a right-click on the control opens it.
            emit view()->customContextMenuRequested(control.bottomLeft());
            // Returning true marks the release as handled by the delegate.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool INMouseOverTableCellView::eventFilter(QObject *object, QEvent *event)
{
    // Events from objects other than the viewport pass straight to the base class.
    if (view() && object == view()->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove:
            // Below the last row indexAt gives an invalid index, row -1, which hides the control.
            setMouseInsideRow(view()->indexAt(static_cast<QMouseEvent *>(event)->position().toPoint()).row());
            break;
        case QEvent::Leave:
            setMouseInsideRow(-1);
            break;
        case QEvent::ToolTip:
            if (const QRect control = controlRect(m_mouseInsideRow);
                control.contains(view()->viewport()->mapFromGlobal(QCursor::pos()))) {
                QToolTip::showText(QCursor::pos(), m_toolTip, view()->viewport(), control);
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QStyledItemDelegate::eventFilter(object, event);
}

void INMouseOverTableCellView::setMouseInsideRow(int row)
{
    // Nothing to repaint when the row is unchanged or no model is attached.
    if (row == m_mouseInsideRow || !view() || !view()->model())
        return;
    const int previous = m_mouseInsideRow;
    m_mouseInsideRow = row;
    // Only the cells that show or hide the control are drawn again.
    for (int changed : { previous, row })
        if (changed >= 0)
            view()->update(view()->model()->index(changed, m_column));
}
