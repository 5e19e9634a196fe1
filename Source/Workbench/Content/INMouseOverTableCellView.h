// A list cell whose controls show only while the mouse is over it: the delegate of one column of a list
// that draws, at the right edge of the cell under the mouse, a button for the row's menu. Clicking it
// opens the menu the list offers for that row (as a right-click there does), so the menu acts on the
// row's object, not on the selection. Made by the list's controller, owned by the view. Main thread only.
#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

class INMouseOverTableCellView : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // Becomes the delegate of the view's column and follows the mouse over the view; the control's tip
    // says what its menu holds.
    INMouseOverTableCellView(QAbstractItemView *view, int column, QString toolTip);

    int column() const { return m_column; }
    // The row whose controls show, -1 while the mouse is over none.
    int mouseInsideRow() const { return m_mouseInsideRow; }
    // Where the row's control stands in the viewport; empty while it is hidden.
    QRect controlRect(int row) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;

protected:
    bool eventFilter(QObject *object, QEvent *event) override;

private:
    // The view, while it is whole: null once its destruction has begun (its viewport still sends events
    // then).
    QAbstractItemView *view() const;
    void setMouseInsideRow(int row);
    // The control's square at the right edge of a cell.
    static QRect controlRectInCell(const QRect &cell);

    int m_column;
    QString m_toolTip;
    int m_mouseInsideRow = -1;
};
