// One importable or exportable CSV field, as the field lists of Resources/FieldLists describe it: the
// data the CSV import and export windows build their mapping and their rows from. A plain value.
#pragma once

#include "Platform/Core/Error.h"

#include <QList>
#include <QString>

#include <optional>

struct CSVFieldInfo
{
    // The shipped lists.
    static const QString kClientFields; // ":/FieldLists/ClientCSVFields.json"
    static const QString kLineItemFields; // ":/FieldLists/LineItemCSVFields.json"
    static const QString kItemFields; // ":/FieldLists/ItemCSVFields.json"
    // The list of "<entity>CSVFields" (":/FieldLists/EntryCSVFields.json" ...).
    static QString fieldListPathForEntityName(const QString &entityName);

    QString keyPath; // where an export reads the value from a row object
    QString keyPathSetter; // the key of an import row when it differs from keyPath
    QString displayName; // also the key of its localised name
    QString type = QStringLiteral("string"); // "string", "decimal", "boolean" or "date"
    bool required = false;
    QString group; // fields of one group stand in for each other for `required`
    bool excludeFromImport = false;
    bool excludeFromExport = false;
    bool visible = true; // a report shows the column at first (the user may show a hidden one)

    // The key an import row stores the value under.
    QString importKey() const { return keyPathSetter.isEmpty() ? keyPath : keyPathSetter; }

    // The list of a field-list file (a JSON array of objects); nothing and *error when it cannot be read
    // or an entry has no key path or display name, or a type other than the four.
    static std::optional<QList<CSVFieldInfo>> loadList(const QString &path, Error *error = nullptr);
};
