// The table of a document's lines: a flat list without a grid in which one click both selects a line
// and puts the caret into the clicked cell (unless Shift or Ctrl extends the selection), and lines are
// dragged between rows to move them, or in from the catalogue. Rows are drawn by
// INLineItemTableRowDelegate. Main thread only.
#pragma once

#include <QPersistentModelIndex>
#include <QTableView>

class INLineItemTableView : public QTableView
{
    Q_OBJECT

public:
    explicit INLineItemTableView(QWidget *parent = nullptr);

    // The bottom edge of the last row in the viewport; 0 without rows.
    int yPositionPastLastRow() const;

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void startDrag(Qt::DropActions supportedActions) override;

private:
    // The cell pressed without a modifier, edited on release unless a drag started in between.
    QPersistentModelIndex m_pressedIndex;
};
