// The layout records' packages: loading and caching a record's content, saving and exporting it, the
// package metadata ("Info.plist": Scope, Name, LocalizableName) and importing packages, among them the
// layouts shipped with the application (":/Layouts/<Name>.alayout"). Free functions on MOLayout, whose
// model library cannot reach the layout classes. The context's thread (drawing: the main thread).
#pragma once

#include "Layout/Document/ILLayout.h"
#include "Model/Entities/MOLayout.h"

#include <QImage>
#include <QList>

class ManagedObjectContext;

namespace MOLayoutContent {

inline const QString kPackageExtension = QStringLiteral("alayout");
inline const QString kShippedLayoutsFolder = QStringLiteral(":/Layouts");

// Every record of the scope (exact match).
QList<MOLayout *> layoutsByScope(const QString &scope, ManagedObjectContext &context);
// "Info.plist" inside the record's package; empty when the record has no valid path.
QString metadataURL(const MOLayout &layout);

// The cached content, loaded from the package on first use; null when it cannot be loaded.
std::shared_ptr<ILLayout> content(MOLayout &layout, Error *error = nullptr);
// Reads the package, brings it to the current layout version (INLayoutMigrationManager) and caches it;
// the package's scope becomes the record's.
std::shared_ptr<ILLayout> loadLayout(MOLayout &layout, Error *error = nullptr);
QImage thumbnail(MOLayout &layout);
QString localizedTypeName(const MOLayout &layout);

bool createLayoutsFoldersIfNotExists(const MOLayout &layout, Error *error = nullptr);
// Writes the cached content when it has unsaved edits; true when nothing needed writing.
[[nodiscard]] bool saveContent(MOLayout &layout, Error *error = nullptr);
// The content as a package at `path`, with the record's metadata.
[[nodiscard]] bool exportToURL(MOLayout &layout, const QString &path, Error *error = nullptr);
[[nodiscard]] bool writeMetadata(const MOLayout &layout, Error *error = nullptr);
[[nodiscard]] bool writeMetadataToURL(const MOLayout &layout, const QString &path, Error *error = nullptr);
// Scope and name from "Info.plist"; a missing name is the localised "LocalizableName", else the file
// name without its extension.
bool loadMetadata(MOLayout &layout, Error *error = nullptr);

// A record for a copy of the package at `path` in the Layouts folder (named "<name>(1).alayout" … when
// the name is taken). Nothing at `path`: null and no error. A failed copy deletes the record again.
MOLayout *importFromURL(const QString &path, ManagedObjectContext &context, Error *error = nullptr);
// The shipped package of that name, imported and named by its localised name; null (logged) when it
// cannot be imported.
MOLayout *insertNewLayoutFromBundle(const QString &name, ManagedObjectContext &context, Error *error = nullptr);

} // namespace MOLayoutContent
