// The placeholder and row editing the layout migrations are made of: walking every placeholder of a
// layout or a graphic (pages, then rows; in a graphic its text, its hyperlink, then its children depth
// first), the three replace operations on placeholder paths, and the row operations (rows by row ID,
// reordering, appending one row's graphics to another). Changed placeholders are written back into their
// texts. Free functions; main thread only.
#pragma once

#include "Layout/Document/ILLayout.h"
#include "Layout/Placeholders/ILPlaceholder.h"

#include <QHash>
#include <QStringList>

#include <functional>
#include <memory>

namespace ILLayoutMigrationEditing {

// Sees every placeholder; may change it or put another in its place, and answers whether to write it back.
using PlaceholderEditor = std::function<bool(std::shared_ptr<ILPlaceholder> &placeholder)>;
void editPlaceholders(ILLayout &layout, const PlaceholderEditor &editor);
void editPlaceholders(ILGraphic &graphic, const PlaceholderEditor &editor);

// Object key path old -> new, for every placeholder with that object key path.
using ObjectKeys = QHash<QString, QString>;
// Key path old -> new, for the key-path placeholders under one object key path.
using KeyPaths = QHash<QString, QString>;
// Path -> {object key path (null: none), key path (absent: none)}; the path of a custom-field placeholder
// is its object key path, that of any other its full path.
using ObjectAndKeyPaths = QHash<QString, QStringList>;

void replacePlaceholderObjectKeys(ILGraphic &graphic, const ObjectKeys &keys);
void replaceKeyPaths(ILGraphic &graphic, const KeyPaths &keyPaths, const QString &objectKey);
void replaceObjectAndKeyPaths(ILGraphic &graphic, const ObjectAndKeyPaths &paths);
// The same over a whole layout, ending with adjustGraphicBoundsToConstraints.
void replacePlaceholderObjectKeys(ILLayout &layout, const ObjectKeys &keys);
void replaceKeyPaths(ILLayout &layout, const KeyPaths &keyPaths, const QString &objectKey);
void replaceObjectAndKeyPaths(ILLayout &layout, const ObjectAndKeyPaths &paths);

// Every graphic of every page and row runs adjustBoundsToConstraints.
void adjustGraphicBoundsToConstraints(ILLayout &layout);
// The rows whose row ID is in the list, in the layout's row order.
std::vector<ILLayout::RowPtr> tableRowsForRowIDs(const ILLayout &layout, const QStringList &rowIDs);
// The layout's rows become exactly the rows of the listed IDs, in list order: unlisted rows are dropped,
// IDs without a row skipped.
void reorderTableRows(ILLayout &layout, const QStringList &rowIDs);
// Copies of the row's graphics are added to `target`, each moved down by the target's height as it was;
// the target then grows by the row's height. False with *error (and `target` unchanged) when a graphic
// cannot be copied.
bool appendRow(const ILTableRowGraphic &row, ILTableRowGraphic &target, Error *error = nullptr);

} // namespace ILLayoutMigrationEditing
