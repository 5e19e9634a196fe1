// The table of a settings list whose order the user sets (units, custom fields): a row can be dragged
// to another place in the same table. The drag carries the table's identity and the row under the
// list's private type, so a drag from another table or another application is refused; the drop hands
// the row and the place to the mover, which renumbers the list. Without a mover it is a plain table.
// Main thread only.
#pragma once

#include <QTableView>

#include <functional>
#include <optional>

class INReorderableTableView : public QTableView
{
    Q_OBJECT

public:
    // Moves the row `from` above the row `to` of the list as it was (`to` may be the row count: to the
    // end); answers whether anything moved.
    using Mover = std::function<bool(int from, int to)>;

    explicit INReorderableTableView(QWidget *parent = nullptr);

    // Turns reordering by dragging on, under the private drag type ("unit.private").
    void setMover(const QString &dragType, Mover mover);
    const QString &dragType() const { return m_dragType; }

    // What a drag of the row carries.
    QMimeData *dragData(int row) const;
    // The place (a row above which the drop inserts, or the row count) a drop at the point of the
    // viewport goes to; nullopt for data that is not a row of this table.
    std::optional<int> dropRow(const QMimeData *data, const QPoint &point) const;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The dragged row, when the data comes from this table; else -1.
    int draggedRow(const QMimeData *data) const;
    void showDropLine(std::optional<int> row);

    QString m_dragType;
    Mover m_mover;
    // Where the line between rows is drawn while a row is dragged over the table.
    std::optional<int> m_dropLine;
};
