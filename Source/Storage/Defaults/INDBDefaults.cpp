/*
 * Reads the JSON resources a new database starts from. Each public reader goes through
 * readJsonResource, which opens the resource, parses it whole and returns its variant form, so
 * every call rereads the file and no state is shared.
 */
#include "Storage/Defaults/INDBDefaults.h"

#include <QFile>
#include <QJsonDocument>

namespace INDBDefaults {

const QString kDefaultParamsResource = QStringLiteral(":/Defaults/DefaultParams.json");
const QString kNumberTypesResource = QStringLiteral(":/Defaults/NumberTypesTableSource.json");
const QString kTaxesResource = QStringLiteral(":/Defaults/Taxes.json");
const QString kTokenObjectValuesResource = QStringLiteral(":/Defaults/TokenObjectValues.json");

QVariant readJsonResource(const QString &path, Error *error)
{
    QFile file(path);
    // An unreadable resource goes to Error::set with its path and the device's reason, and the
    // call answers an invalid QVariant, which the readers below turn into an empty map, list or
    // string list.
    if (!file.open(QIODevice::ReadOnly)) {
        Error::set(error, Error::kAppDomain, Error::kAppCode,
                   QStringLiteral("The resource “%1” could not be read: %2").arg(path, file.errorString()),
                   { { Error::kFilePathKey, path } });
        return {};
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // Malformed JSON is reported the same way; nothing partly parsed is returned.
    if (parseError.error != QJsonParseError::NoError) {
        Error::set(error, Error::kAppDomain, Error::kAppCode,
                   QStringLiteral("The resource “%1” is damaged: %2").arg(path, parseError.errorString()),
                   { { Error::kFilePathKey, path } });
        return {};
    }
    return document.toVariant();
}

QVariantMap defaultParams(Error *error)
{
    return readJsonResource(kDefaultParamsResource, error).toMap();
}

QStringList numberTypes(Error *error)
{
    QStringList types;
    // One entry per row: a row that is not an object or has no "type" adds an empty string rather
    // than being skipped.
    for (const QVariant &row : readJsonResource(kNumberTypesResource, error).toList())
        types.append(row.toMap().value(QStringLiteral("type")).toString());
    return types;
}

QVariantList taxRegions(Error *error)
{
    // A root that parses but is not an array gives an empty list with no error set.
    return readJsonResource(kTaxesResource, error).toList();
}

QVariantMap tokenObjectValues(Error *error)
{
    return readJsonResource(kTokenObjectValuesResource, error).toMap();
}

} // namespace INDBDefaults
