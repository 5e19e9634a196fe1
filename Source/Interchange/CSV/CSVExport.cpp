/*
 * Turns rows into CSV through CSVWriter. textForValue picks each cell's text, and writeRows checks
 * the delimiter on a throwaway writer, then writes the header and rows to an atomic writer whose
 * closeFile gives the result.
 */
#include "Interchange/CSV/CSVExport.h"

#include "Additions/DateAdditions.h"
#include "Interchange/CSV/CSVWriter.h"
#include "Platform/Core/GenericException.h"
#include "Platform/KeyValue/ValueComparison.h"

#include <QDateTime>

namespace CSVExport {

QString textForValue(const Field &field, const QVariant &value)
{
    // A nil value gives an empty cell before any formatter or date rule sees it.
    if (ValueComparison::isNil(value))
        return {};
    if (field.formatter)
        return field.formatter->stringForObjectValue(value);
    if (value.typeId() == QMetaType::QDateTime)
        return DateAdditions::shortFormat(value.toDateTime());
    return CSVWriter::fieldText(value);
}

bool writeRows(const QVariantList &rows, const QList<Field> &fields, const QString &path, const Options &options,
               Error *error)
{
    // A separator the writer refuses is refused before the file is opened, so nothing replaces it.
    try {
        // Only this throwaway writer can throw for the delimiter, so a refused one fails here.
        CSVWriter().setDelimiter(options.delimiter);
    } catch (const GenericException &exception) {
        return Error::set(error, Error::kAppDomain, Error::kAppCode, exception.reason());
    }
    CSVWriter writer(path, CSVWriter::Atomicity::Atomic);
    writer.setDelimiter(options.delimiter);
    writer.setEncoding(options.encoding);
    if (options.exportsHeader) {
        for (const Field &field : fields)
            writer.writeField(field.title);
        writer.writeLine();
    }
    for (const QVariant &row : rows) {
        for (const Field &field : fields)
            writer.writeField(textForValue(field, field.value ? field.value(row) : QVariant()));
        writer.writeLine();
        // After the first line that leaves the writer in error, the remaining rows are skipped.
        if (!writer.error().isNull())
            break;
    }
    return writer.closeFile(error);
}

} // namespace CSVExport
