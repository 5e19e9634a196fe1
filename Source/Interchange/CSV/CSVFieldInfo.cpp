/*
 * Reads field-list JSON resources into CSVFieldInfo values. The three shipped paths are constants,
 * and fieldListPathForEntityName builds any entity's path by the same pattern. loadList parses one
 * file, fills absent keys with defaults and refuses the whole list at its first bad entry.
 */
#include "Interchange/CSV/CSVFieldInfo.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

const QString CSVFieldInfo::kClientFields = QStringLiteral(":/FieldLists/ClientCSVFields.json");
const QString CSVFieldInfo::kLineItemFields = QStringLiteral(":/FieldLists/LineItemCSVFields.json");
const QString CSVFieldInfo::kItemFields = QStringLiteral(":/FieldLists/ItemCSVFields.json");

QString CSVFieldInfo::fieldListPathForEntityName(const QString &entityName)
{
    // For example "Client" gives ":/FieldLists/ClientCSVFields.json", the same path as
    // kClientFields.
    return QStringLiteral(":/FieldLists/%1CSVFields.json").arg(entityName);
}

std::optional<QList<CSVFieldInfo>> CSVFieldInfo::loadList(const QString &path, Error *error)
{
    // Each failure puts the path in the message and under kFilePathKey, then yields nullopt.
    const auto refuse = [&](const QString &reason) {
        Error::set(error, Error::kAppDomain, Error::kAppCode,
                   QStringLiteral("Could not load fields (%1): %2").arg(path, reason), {{Error::kFilePathKey, path}});
        return std::nullopt;
    };
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return refuse(file.errorString());
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    // A parse failure reports the parser's message; valid JSON that is not an array, such as a
    // top-level object, reports "not a list of fields".
    if (!document.isArray())
        return refuse(parseError.error != QJsonParseError::NoError ? parseError.errorString()
                                                                    : QStringLiteral("not a list of fields"));
    QList<CSVFieldInfo> fields;
    for (const QJsonValue &entry : document.array()) {
        // An entry that is not an object reads as an empty one, so its empty key path is refused
        // below.
        const QJsonObject object = entry.toObject();
        CSVFieldInfo field;
        field.keyPath = object.value(u"keyPath").toString();
        field.keyPathSetter = object.value(u"keyPathSetter").toString();
        field.displayName = object.value(u"displayName").toString();
        // An absent type means "string" and an absent visible means true; other absent keys give
        // empty or false.
        field.type = object.value(u"type").toString(QStringLiteral("string"));
        field.required = object.value(u"required").toBool();
        field.group = object.value(u"group").toString();
        field.excludeFromImport = object.value(u"excludeFromImport").toBool();
        field.excludeFromExport = object.value(u"excludeFromExport").toBool();
        field.visible = object.value(u"visible").toBool(true);
        // The entry number is 1-based: every earlier entry was appended, so the third entry
        // reports "entry 3".
        if (field.keyPath.isEmpty() || field.displayName.isEmpty())
            return refuse(QStringLiteral("entry %1 has no key path or display name").arg(fields.size() + 1));
        // A type the import and export do not know would be read and written as some other.
        static const QStringList kTypes { QStringLiteral("string"), QStringLiteral("decimal"),
                                          QStringLiteral("boolean"), QStringLiteral("date") };
        // The comparison is case-sensitive, so "Date" is refused.
        if (!kTypes.contains(field.type))
            return refuse(QStringLiteral("entry %1 has the unknown type “%2”").arg(fields.size() + 1).arg(field.type));
        fields.append(field);
    }
    // An empty array gives an empty list, not a failure.
    return fields;
}
