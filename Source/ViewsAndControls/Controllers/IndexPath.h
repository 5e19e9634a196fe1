// Index paths: where a node of a tree sits, as its row at each level from the top ([2, 0] is the first
// child of the third top-level node). Outline selections are lists of them. Pure functions; any thread.
#pragma once

#include <QList>
#include <QModelIndex>

#include <optional>

class QAbstractItemModel;

using IndexPath = QList<int>;

namespace IndexPathAdditions {

// Whether `path` lies strictly below `parent`: longer, and equal on every level of `parent`. The empty
// path is the parent of every other; no path is its own parent.
bool isParentOf(const IndexPath &parent, const IndexPath &path);
// The path without its first level; nothing for the empty path.
std::optional<IndexPath> byRemovingFirstIndex(const IndexPath &path);
// Of paths in outline order, those not below the last one kept: the topmost of a selection.
QList<IndexPath> filteredTopIndexPaths(const QList<IndexPath> &paths);

IndexPath indexPathOf(const QModelIndex &index);
// The model's index at the path; invalid when the path leads nowhere.
QModelIndex indexAtPath(const QAbstractItemModel *model, const IndexPath &path);

} // namespace IndexPathAdditions
