/*
 * Converts between index paths and Qt model indexes: indexPathOf walks up through parents
 * collecting rows, and indexAtPath walks down from the root, checking each row against rowCount so
 * that a stale path yields an invalid index.
 */
#include "ViewsAndControls/Controllers/IndexPath.h"

#include <QAbstractItemModel>

namespace IndexPathAdditions {

bool isParentOf(const IndexPath &parent, const IndexPath &path)
{
    return parent.size() < path.size() && std::equal(parent.begin(), parent.end(), path.begin());
}

std::optional<IndexPath> byRemovingFirstIndex(const IndexPath &path)
{
    if (path.isEmpty())
        return std::nullopt;
    return path.mid(1);
}

QList<IndexPath> filteredTopIndexPaths(const QList<IndexPath> &paths)
{
    QList<IndexPath> top;
    for (const IndexPath &path : paths) {
        // Only the last kept path is compared, so this relies on outline order: for [0], [0,1],
        // [1] it keeps [0] and [1].
        if (top.isEmpty() || !isParentOf(top.last(), path))
            top.append(path);
    }
    return top;
}

IndexPath indexPathOf(const QModelIndex &index)
{
    IndexPath path;
    for (QModelIndex at = index; at.isValid(); at = at.parent())
        path.prepend(at.row());
    return path;
}

QModelIndex indexAtPath(const QAbstractItemModel *model, const IndexPath &path)
{
    QModelIndex at;
    for (const int row : path) {
        // A null model, or a row out of range at any level, gives an invalid index rather than a
        // partial one.
        if (!model || row < 0 || row >= model->rowCount(at))
            return {};
        // Column 0 is always used, since the tree's children hang under that column.
        at = model->index(row, 0, at);
    }
    return at;
}

} // namespace IndexPathAdditions
