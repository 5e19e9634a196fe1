// The table of a document's lines: a flat list without a grid in which one click both selects a line
// and puts the caret into the clicked cell (unless Shift or Ctrl extends the selection), and lines are
// dragged between rows to move them, or in from the catalogue. Tab and Shift+Tab go from cell to cell
// that can be typed in, on to the next line; Tab out of the last such cell of the last line asks for a
// new line (`tabbedPastLastCell`). One column takes the width the others leave (`setFillingColumn`),
// and one beside it, sized to its values, gives up some of its width first (`setFittedColumn`) so that
// the filling column's shown values read whole; too narrow for that, the table scrolls sideways rather
// than narrow a figure. Rows are drawn by
// INLineItemTableRowDelegate. A reset and changed row heights or column widths are laid out before the
// window's next paint, so that a document shown is drawn once. Main thread only.
#pragma once

#include <QPersistentModelIndex>
#include <QTableView>

#include <utility>

class INLineItemTableView : public QTableView
{
    Q_OBJECT

public:
    explicit INLineItemTableView(QWidget *parent = nullptr);

    // The bottom edge of the last row in the viewport; 0 without rows.
    int yPositionPastLastRow() const;
    // The cell Tab (`forward`) or Shift+Tab goes to from `from`: the next one, in reading order, that can
    // be typed in and is shown; invalid when there is none.
    QModelIndex typedCellBeside(const QModelIndex &from, bool forward) const;
    // The column that is as wide as the viewport less the other shown columns, never narrower than
    // `minimumWidth`.
    void setFillingColumn(int column, int minimumWidth);
    // The column as wide as its values need (`width`), unless the viewport is too narrow for it and the
    // filling column's values (`fillingWanted`, the width they need to read whole) or its minimum: then
    // it gives up width down to `minimumWidth` (or `width` when less).
    void setFittedColumn(int column, int width, int minimumWidth, int fillingWanted);
    // The widths of the filling column and of the fitted one in `room`, the viewport's width less the
    // other shown columns.
    static std::pair<int, int> sharedWidths(int room, int fillingMinimum, int fillingWanted, int fittedWidth,
                                            int fittedMinimum);
    // Lays the rows out before the next paint (Qt's own layout after a reset comes after it).
    void reset() override;
    // Sizes the filling column again; called on its own when the viewport or another column changes.
    void fitFillingColumn();
    // While the table itself sizes the filling and the fitted column.
    bool isFitting() const { return m_fitting; }

signals:
    // Tab was pressed in the last cell that can be typed in of the last line; sent once the cell is left.
    void tabbedPastLastCell();

protected:
    QModelIndex moveCursor(CursorAction cursorAction, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;
    bool viewportEvent(QEvent *event) override;

private:
    // Lays the table out (scroll ranges, headers, editors) and draws it at the window's next paint.
    void layOutBeforePaint();

    // The cell pressed without a modifier, edited on release unless a drag started in between.
    QPersistentModelIndex m_pressedIndex;
    // Set while a Tab key press asked for a new line, so the focus stays in the table for it.
    bool m_tabbedPastEnd = false;
    int m_fillingColumn = -1;
    int m_fillingMinimumWidth = 0;
    int m_fittedColumn = -1;
    int m_fittedWidth = 0;
    int m_fittedMinimumWidth = 0;
    int m_fillingWantedWidth = 0;
    bool m_fitting = false;
    bool m_layoutPosted = false;
    bool m_layingOut = false;
    bool m_layOutAgain = false;
};
