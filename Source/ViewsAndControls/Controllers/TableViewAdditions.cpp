/*
 * Works on Qt item views by column identifier: a column is found by matching each horizontal
 * header's ColumnIdentifierRole value, and that lookup drives editing a named cell, while the row
 * drag picture joins the visual rects of all columns.
 */
#include "ViewsAndControls/Controllers/TableViewAdditions.h"

#include "ViewsAndControls/Controllers/ItemRoles.h"

#include <QAbstractItemView>
#include <QItemSelectionModel>
#include <QLineEdit>

namespace TableViewAdditions {

void attachModel(QAbstractItemView *view, QAbstractItemModel *model, QItemSelectionModel *selection)
{
    QItemSelectionModel *own = view->selectionModel();
    view->setModel(model);
    // setModel may make a fresh selection model, so it must be read after setModel and before
    // setSelectionModel replaces it.
    QItemSelectionModel *made = view->selectionModel();
    view->setSelectionModel(selection);
    // Both the earlier and the freshly made selection models are deleted later, but only when the
    // view owns them and they are not `selection`, so a shared selection model passed in is kept.
    for (QItemSelectionModel *unused : {own, made}) {
        if (unused && unused != selection && unused->parent() == view)
            unused->deleteLater();
    }
}

int indexOfColumnWithIdentifier(const QAbstractItemView *view, const QString &identifier)
{
    const QAbstractItemModel *model = view->model();
    for (int column = 0; model && column < model->columnCount(); ++column) {
        if (model->headerData(column, Qt::Horizontal, ItemRoles::ColumnIdentifierRole).toString() == identifier)
            return column;
    }
    return -1;
}

void editColumnWithIdentifier(QAbstractItemView *view, const QString &identifier, qsizetype row)
{
    const int column = indexOfColumnWithIdentifier(view, identifier);
    // A column of 0 or more means the view has a model, since the lookup returns -1 without one,
    // so model() is not null here.
    if (column < 0 || row < 0 || row >= view->model()->rowCount())
        return;
    const QModelIndex cell = view->model()->index(int(row), column);
    if (!(cell.flags() & Qt::ItemIsEditable))
        return;
    view->scrollTo(cell);
    view->setCurrentIndex(cell);
    view->edit(cell);
    // Only a line-edit editor gets its text selected; any other editor is left as it opens.
    if (auto *editor = qobject_cast<QLineEdit *>(view->indexWidget(cell)))
        editor->selectAll();
}

QPixmap rowDragPixmap(QAbstractItemView *view, qsizetype row)
{
    const QAbstractItemModel *model = view->model();
    if (!model || row < 0 || row >= model->rowCount())
        return {};
    QRect rect;
    for (int column = 0; column < model->columnCount(); ++column)
        rect = rect.united(view->visualRect(model->index(int(row), column)));
    return view->viewport()->grab(rect);
}

} // namespace TableViewAdditions
