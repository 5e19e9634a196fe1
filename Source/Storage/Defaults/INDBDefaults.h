// The resources a database starts from: its default parameters, the number types whose formats and
// counters a new database sets, the tax regions the new-database wizard offers, and the tokens the token
// fields offer. Read from the compiled-in resources on each call; safe on any thread.
#pragma once

#include "Platform/Core/Error.h"

#include <QStringList>
#include <QVariant>

namespace INDBDefaults {

extern const QString kDefaultParamsResource; // ":/Defaults/DefaultParams.json"
extern const QString kNumberTypesResource; // ":/Defaults/NumberTypesTableSource.json"
extern const QString kTaxesResource; // ":/Defaults/Taxes.json"
extern const QString kTokenObjectValuesResource; // ":/Defaults/TokenObjectValues.json"

// Parameter name → value.
QVariantMap defaultParams(Error *error = nullptr);
// The entity names of the number types, in order ("Client", "Item", "Project").
QStringList numberTypes(Error *error = nullptr);
// Regions {"name", "areas": [{"name", "taxes": [{"name", "rate"}]}]}; each rate is exact decimal text.
QVariantList taxRegions(Error *error = nullptr);
QVariantMap tokenObjectValues(Error *error = nullptr);

// The JSON document at `path` as a QVariant; invalid and *error when it is missing or malformed.
QVariant readJsonResource(const QString &path, Error *error = nullptr);

} // namespace INDBDefaults
