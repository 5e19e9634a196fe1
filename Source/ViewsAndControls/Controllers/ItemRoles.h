// The roles the kit's item models answer beyond Qt's own. Any thread (constants only).
#pragma once

#include <Qt>

namespace ItemRoles {

// data(): the row's object as a key-value value (a stored object, a record).
constexpr int ObjectRole = Qt::UserRole + 1;
// headerData(Horizontal): the column's identifier, by which code finds a column ("nr", "client").
constexpr int ColumnIdentifierRole = Qt::UserRole + 2;
// data(): the row's colour label (0 … 7), for INColorCodedRowDelegate; none where the list sets none.
constexpr int ColorLabelRole = Qt::UserRole + 0x4C;

} // namespace ItemRoles
