// Reads layout files of the previous major version: keyed archives of the old layout classes ("INLayout"
// with its "documents" and "tableItems", "INDocument", "INTableDocument", "INTableItem", "INGraphic",
// "ILImageGraphic", "INTextGraphic", "INTableGraphic", "INBezahlCodeGraphic"), each decoded into the
// current class it became with the old keys converted. The old class names are known only to this
// reader's own registry, never to the one current layouts are read with. The layout it gives has layout
// version 0, so the layout migration runs every step on it. Safe on any thread for separate calls.
#pragma once

#include "Layout/Document/ILLayout.h"

#include <QByteArray>

class ArchiveClassRegistry;

namespace INLegacyLayoutArchive {

// The current layout classes and the old ones.
const ArchiveClassRegistry &registry();
// The layout an old layout file's bytes hold; null and *error when they do not decode as one.
std::shared_ptr<ILLayout> layoutFromArchivedData(const QByteArray &data, Error *error = nullptr);

// The row ID an old row identifier names in a layout of `scope` ("_$(Entry" "Lead" and one closing
// character give "Lead"); empty when the scope has no old rows or the ID is not one of its rows.
QString rowIDForOldIdentifier(const QString &identifier, const QString &scope);

} // namespace INLegacyLayoutArchive
