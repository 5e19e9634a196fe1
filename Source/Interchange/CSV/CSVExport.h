// Writes a list of objects as CSV rows: one column per field, an optional header of the fields' titles,
// the chosen delimiter and text encoding. A field's text is its formatter's string for the value when it
// has one (a report's dates with their time), else a date in the locale's short date style, else what
// CSVWriter writes for the value. The file is written atomically: the destination is replaced only when
// every row was written; on any failure it stays as it was. The context's thread of the objects.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/Foundation/Formatter.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace CSVExport {

struct Field
{
    QString title; // the header's text
    std::function<QVariant(const QVariant &row)> value;
    std::shared_ptr<const Formatter> formatter; // null: the value's own text
};

struct Options
{
    QString delimiter = QStringLiteral(","); // one character that CSVWriter accepts
    QByteArray encoding = "UTF-8";
    bool exportsHeader = true;
};

// The text a field writes for a row.
QString textForValue(const Field &field, const QVariant &value);

// False and *error when the file could not be written whole (the destination is then untouched).
bool writeRows(const QVariantList &rows, const QList<Field> &fields, const QString &path, const Options &options,
               Error *error = nullptr);

} // namespace CSVExport
