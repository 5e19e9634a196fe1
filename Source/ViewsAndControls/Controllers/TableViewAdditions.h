// Operations on list and table views by column identifier (as the models of this kit name their
// columns, ItemRoles::ColumnIdentifierRole), and the picture of a whole row for dragging.
// Main thread only.
#pragma once

#include <QPixmap>
#include <QString>

class QAbstractItemModel;
class QAbstractItemView;
class QItemSelectionModel;

namespace TableViewAdditions {

// Shows the model in the view with `selection` as its selection model (dropping the one the view made),
// so that every view of a controller shares the controller's selection.
void attachModel(QAbstractItemView *view, QAbstractItemModel *model, QItemSelectionModel *selection);
// The column of the view's model with that identifier, or -1.
int indexOfColumnWithIdentifier(const QAbstractItemView *view, const QString &identifier);
// Starts editing the cell of that column and row with its text selected; nothing when there is no such
// column or row, or the cell cannot be edited.
void editColumnWithIdentifier(QAbstractItemView *view, const QString &identifier, qsizetype row);
// The row as the view shows it, across all its columns, for a drag.
QPixmap rowDragPixmap(QAbstractItemView *view, qsizetype row);

} // namespace TableViewAdditions
