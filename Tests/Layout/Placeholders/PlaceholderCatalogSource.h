// Builds the placeholder catalogue from its readable source
// (Source/Layout/Placeholders/Catalog/Ambrel.placeholders.json), as the resource is made from it.
#pragma once

#include "Layout/Placeholders/ILPlaceholderCatalog.h"

#include <QJsonObject>
#include <QString>

namespace PlaceholderCatalogSource {

QString sourcePath();
QString resourceSourcePath(); // Resources/Ambrel.placeholders in the source tree
QJsonObject readSource();
std::shared_ptr<ILPlaceholderCatalog> catalogFromSource(const QJsonObject &source);

} // namespace PlaceholderCatalogSource
