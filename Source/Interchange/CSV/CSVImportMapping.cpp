/*
 * Keeps the state behind a CSV import: a list of import fields whose first entry is always the "Do
 * not import" sentinel, the parsed rows of one file, and for each field the column that feeds it.
 * Loading a file re-reads it as Windows-1252 when UTF-8 decoding left replacement characters. It
 * then clears every column choice and matches fields to the first row's headers. Every change to a
 * field's column goes through mappingDidChange, which recomputes the cached fulfilled flag and
 * emits mappingChanged. Records are built on demand from the rows and the current columns: each
 * cell is converted by its field's type, and unreadable cells are collected as problems instead of
 * values.
 */
#include "Interchange/CSV/CSVImportMapping.h"

#include "Interchange/InterchangeLog.h"
#include "Platform/Foundation/DecimalFormatter.h"
#include "Platform/Foundation/StringTables.h"

#include <QDate>
#include <QLocale>

// Key path of the sentinel field; isDoNotImport recognises the sentinel by this value alone, not
// by its row.
const QString CSVImportMapping::kDoNotImportKeyPath = QStringLiteral("DNI");

bool CSVImportField::isDoNotImport() const
{
    return info.keyPath == CSVImportMapping::kDoNotImportKeyPath;
}

QString CSVCellProblem::description() const
{
    // `expected` is kept as the untranslated phrase and localised only when the text is built;
    // record and column arrive already 1-based.
    return localizedAppString(QStringLiteral("Record %1, column %2 (%3): “%4” is not %5."))
        .arg(record)
        .arg(column)
        .arg(field, cell, localizedAppString(expected));
}

namespace {

CSVImportField doNotImportField()
{
    // The sentinel gets kDoNotImportRow rather than kUnassigned. orphanRequiredFieldInfos looks
    // for kUnassigned exactly, so it never reports the sentinel. unassignedFieldInfos takes any
    // negative row, so it still offers it.
    CSVImportField field;
    field.info.keyPath = CSVImportMapping::kDoNotImportKeyPath;
    field.info.displayName = QStringLiteral("Do not import");
    field.localizedDisplayName = localizedAppString(field.info.displayName);
    field.row = CSVImportMapping::kDoNotImportRow;
    return field;
}

// Two-digit years up to this many years ahead of now are of this century.
constexpr int kTwoDigitYearsAhead = 20;

// A date in the locale's short style, else ISO 8601 (yyyy-MM-dd); invalid when neither reads.
QDate readDate(const QString &cell, const QLocale &locale)
{
    // When the short format has no four-digit year, a year 19NN moves to 20NN if 20NN is at most
    // kTwoDigitYearsAhead years past the current year; a later 20NN keeps the 1900s reading. Both
    // attempts use the trimmed cell.
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    QDate date = locale.toDate(cell.trimmed(), format);
    // Qt reads a two-digit year into the 1900s; a business file means the years around now.
    if (date.isValid() && !format.contains(QLatin1String("yyyy")) && date.year() < 2000
        && date.year() + 100 <= QDate::currentDate().year() + kTwoDigitYearsAhead)
        date = date.addYears(100);
    // ISO is only tried when the locale read fails, so a cell valid in both styles takes the
    // locale's meaning.
    if (!date.isValid())
        date = QDate::fromString(cell.trimmed(), Qt::ISODate);
    return date;
}

bool containsReplacement(const CSVContent &content)
{
    // Any U+FFFD in any cell is taken as a sign that UTF-8 decoding met unreadable bytes; the scan
    // stops at the first one.
    for (const QStringList &row : content.rows)
        for (const QString &cell : row)
            if (cell.contains(QChar::ReplacementCharacter))
                return true;
    return false;
}

} // namespace

CSVImportMapping::CSVImportMapping(QObject *parent)
    : QObject(parent)
    , m_fields { doNotImportField() }
{
    // Starts with only the sentinel and no rows; mappingDidChange sets the fulfilled flag at once
    // instead of leaving the member's false default.
    mappingDidChange();
}

// --- Fields ------------------------------------------------------------------------------------------------

bool CSVImportMapping::loadFieldInfosFromFile(const QString &path, Error *error)
{
    Error failure;
    // Reading into a local Error lets the failure be logged even when the caller passed no
    // pointer; m_fields is untouched on this path.
    const std::optional<QList<CSVFieldInfo>> list = CSVFieldInfo::loadList(path, &failure);
    if (!list) {
        InterchangeLog::error(failure.localizedDescription());
        Error::set(error, failure);
        return false;
    }
    // The rebuild drops every field added earlier, including those from addKeyPath, so custom
    // fields must be added after the list is loaded. Loaded fields all start at kUnassigned;
    // header matching happens only in autorecognizeFieldNameRows.
    m_fields = { doNotImportField() };
    for (const CSVFieldInfo &info : *list) {
        if (info.excludeFromImport)
            continue;
        m_fields.append({ info, localizedAppString(info.displayName), kUnassigned });
    }
    mappingDidChange();
    return true;
}

// No check for an existing key path or name: a duplicate is appended, and the name lookups, which
// search from the end, then find the newer one.
void CSVImportMapping::addKeyPath(const QString &keyPath, const QString &displayName, bool required, const QString &type)
{
    CSVImportField field;
    field.info.keyPath = keyPath;
    field.info.displayName = displayName;
    field.info.required = required;
    field.info.type = type;
    field.localizedDisplayName = localizedAppString(displayName);
    m_fields.append(field);
    mappingDidChange();
}

int CSVImportMapping::fieldIndexByDisplayName(const QString &name) const
{
    for (int index = int(m_fields.size()) - 1; index >= 0; --index)
        if (m_fields.at(index).info.displayName == name)
            return index;
    return -1;
}

int CSVImportMapping::fieldIndexByLocalizedDisplayName(const QString &name) const
{
    for (int index = int(m_fields.size()) - 1; index >= 0; --index)
        if (m_fields.at(index).localizedDisplayName == name)
            return index;
    return -1;
}

// --- Content -----------------------------------------------------------------------------------------------

bool CSVImportMapping::loadCSVFromURL(const QString &path, Error *error)
{
    std::optional<CSVContent> content = CSVParser::readFile(path, "UTF-8", QChar(), error);
    // Spreadsheets on other systems still write their own 8-bit encoding: a file that is not UTF-8 (and
    // has no byte-order mark saying otherwise) is read as Windows-1252, which every byte decodes in.
    if (content && content->encoding == "UTF-8" && containsReplacement(*content)) {
        if (std::optional<CSVContent> western = CSVParser::readFile(path, kFallbackEncoding, QChar(), error))
            content = std::move(western);
    }
    // A failed read still replaces the content with an empty one, so nothing of a previous file
    // survives.
    setContent(content ? *content : CSVContent());
    return content.has_value();
}

void CSVImportMapping::setContent(const CSVContent &content)
{
    m_content = content;
    m_contentIndex = 0;
    // Resetting first matters when the new content has no rows, since recognition then returns
    // without touching the fields.
    resetFieldNameRows();
    autorecognizeFieldNameRows();
    emit contentIndexChanged();
}

void CSVImportMapping::setSkipFirstRow(bool skip)
{
    // Only shifts which row is record 1 for numberOfDictionaries and dictionaryAtIndex; header
    // recognition and the browsing index still use raw rows.
    if (m_skipFirstRow == skip)
        return;
    m_skipFirstRow = skip;
    emit contentIndexChanged();
}

// --- Mapping -----------------------------------------------------------------------------------------------

void CSVImportMapping::resetFieldNameRows()
{
    for (CSVImportField &field : m_fields)
        if (!field.isDoNotImport())
            field.row = kUnassigned;
    mappingDidChange();
}

void CSVImportMapping::autorecognizeFieldNameRows()
{
    // With no rows the fields keep whatever columns they had.
    if (m_content.rows.isEmpty())
        return;
    QStringList headers;
    // Headers are trimmed and lowered, field names only lowered. Example: header " Price " becomes
    // "price" and matches a field named "Price".
    for (const QString &cell : m_content.rows.first())
        headers.append(cell.trimmed().toLower());
    for (CSVImportField &field : m_fields) {
        if (field.isDoNotImport())
            continue;
        qsizetype column = headers.indexOf(field.info.displayName.toLower());
        if (column < 0)
            column = headers.indexOf(field.localizedDisplayName.toLower());
        // indexOf gives the first matching column or -1, which equals kUnassigned, so an unmatched
        // field loses its column; two fields with the same name take the same column.
        field.row = int(column);
    }
    mappingDidChange();
}

int CSVImportMapping::fieldIndexForColumn(int column) const
{
    // The column >= 0 test keeps -1 and -2 from matching unassigned fields or the sentinel.
    for (int index = int(m_fields.size()) - 1; index >= 0; --index)
        if (m_fields.at(index).row == column && column >= 0)
            return index;
    return -1;
}

void CSVImportMapping::assignColumn(int column, const QString &localizedDisplayName)
{
    if (column < 0)
        return;
    // The field on the column is freed first, then the chosen field moves there, leaving any
    // column it had. Example: Price on column 2, user picks Price for column 4; Price's row
    // becomes 4 and column 2 shows no field. Choosing "Do not import" or an unknown name only
    // frees the column.
    if (const int current = fieldIndexForColumn(column); current >= 0)
        m_fields[current].row = kUnassigned;
    if (const int chosen = fieldIndexByLocalizedDisplayName(localizedDisplayName);
        chosen >= 0 && !m_fields.at(chosen).isDoNotImport())
        m_fields[chosen].row = column;
    mappingDidChange();
}

QList<int> CSVImportMapping::unassignedFieldInfos() const
{
    QList<int> indexes;
    // Any negative row counts, so the sentinel (row -2) is always among the results.
    for (int index = 0; index < m_fields.size(); ++index)
        if (m_fields.at(index).row < 0)
            indexes.append(index);
    return indexes;
}

bool CSVImportMapping::groupIsAssigned(const QString &group) const
{
    // An empty group means no group, so such a field is never covered by another.
    if (group.isEmpty())
        return false;
    for (const CSVImportField &field : m_fields)
        if (field.row >= 0 && field.info.group == group)
            return true;
    return false;
}

QList<int> CSVImportMapping::orphanRequiredFieldInfos() const
{
    QList<int> indexes;
    for (int index = 0; index < m_fields.size(); ++index) {
        const CSVImportField &field = m_fields.at(index);
        // Compares with kUnassigned exactly, so the sentinel is never reported.
        if (field.row == kUnassigned && field.info.required && !groupIsAssigned(field.info.group))
            indexes.append(index);
    }
    return indexes;
}

CSVImportMapping::FieldState CSVImportMapping::stateOfField(int index) const
{
    const CSVImportField &field = m_fields.at(index);
    // `index` must be a valid field index. Optional fields and fields with a column are Plain. A
    // required field without a column is CoveredByGroup when another field of its group has one,
    // Missing otherwise.
    if (!field.info.required || field.row >= 0)
        return FieldState::Plain;
    return groupIsAssigned(field.info.group) ? FieldState::CoveredByGroup : FieldState::Missing;
}

void CSVImportMapping::mappingDidChange()
{
    // Cached so isMappingFulfilled costs nothing; any code that changes a row must call this or
    // the flag goes stale.
    m_mappingFulfilled = orphanRequiredFieldInfos().isEmpty();
    emit mappingChanged();
}

// --- Records -----------------------------------------------------------------------------------------------

qsizetype CSVImportMapping::numberOfDictionaries() const
{
    const qsizetype count = m_content.rows.size();
    // qMax keeps the count at 0 instead of -1 for an empty file with a skipped header. Example: 5
    // rows with skipFirstRow give 4 records.
    return m_skipFirstRow ? qMax<qsizetype>(0, count - 1) : count;
}

CSVImportRecord CSVImportMapping::dictionaryAtIndex(qsizetype index) const
{
    // Index 0 with a skipped header reads row 1. Problems get index + 1, counting records as the
    // user sees them rather than file rows. An index out of range gives an empty record.
    const qsizetype row = index + (m_skipFirstRow ? 1 : 0);
    if (index < 0 || row >= m_content.rows.size())
        return {};
    return dictionaryForCSVRow(m_content.rows.at(row), int(index) + 1);
}

QList<QVariantMap> CSVImportMapping::allDictionaries(QList<CSVCellProblem> *problems) const
{
    QList<QVariantMap> dictionaries;
    const qsizetype count = numberOfDictionaries();
    dictionaries.reserve(count);
    for (qsizetype index = 0; index < count; ++index) {
        // A record's values are kept even when some of its cells are problems; the bad cells just
        // leave their keys out.
        CSVImportRecord record = dictionaryAtIndex(index);
        if (problems)
            problems->append(record.problems);
        dictionaries.append(std::move(record.values));
    }
    return dictionaries;
}

CSVImportRecord CSVImportMapping::dictionaryForCSVRow(const QStringList &cells, int record) const
{
    CSVImportRecord result;
    // Made only when a record has a decimal: ICU's formatter is not free.
    std::unique_ptr<DecimalFormatter> decimals;
    const QLocale locale = m_localeIdentifier.isEmpty() ? QLocale() : QLocale(m_localeIdentifier);
    for (const CSVImportField &field : m_fields) {
        // Skips unassigned fields, the sentinel and columns a short row does not reach; an empty
        // cell gives no key at all, not an empty value.
        if (field.row < 0 || field.row >= cells.size())
            continue;
        const QString &cell = cells.at(field.row);
        if (cell.isEmpty())
            continue;
        const QString &type = field.info.type;
        const auto problem = [&](const char *expected) {
            // The 0-based row becomes a 1-based column for the message.
            result.problems.append({ record, field.row + 1, field.localizedDisplayName, cell, QString::fromLatin1(expected) });
        };
        QVariant value;
        if (type == QLatin1String("decimal")) {
            if (!decimals) {
                decimals = std::make_unique<DecimalFormatter>(m_localeIdentifier);
            }
            bool ok = false;
            // The locale's notation is tried first, then the plain notation on the trimmed cell;
            // NaN is refused even when parsing succeeds.
            Decimal number = decimals->fromString(cell, &ok);
            // A file written by a program often uses the plain notation whatever the user's locale.
            if (!ok)
                number = Decimal::fromString(cell.trimmed(), &ok);
            if (!ok || number.isNaN()) {
                problem("a number");
                continue;
            }
            value = QVariant::fromValue(number);
        } else if (type == QLatin1String("boolean")) {
            // Only "1" or any casing of "true" gives true; every other text is false and never
            // reported, so boolean cells cannot fail.
            value = cell == QLatin1String("1") || cell.toLower() == QLatin1String("true");
        } else if (type == QLatin1String("date")) {
            const QDate date = readDate(cell, locale);
            if (!date.isValid()) {
                problem("a date");
                continue;
            }
            value = QDateTime(date, QTime(0, 0));
        } else if (type.isEmpty() || type == QLatin1String("string")) {
            // A field with no type takes the cell's text unchanged, spaces included.
            value = cell;
        } else {
            // Any other type gives neither a value nor a problem.
            continue;
        }
        // Values are keyed by importKey(); two fields with the same import key leave the later
        // field's value.
        result.values.insert(field.info.importKey(), value);
    }
    return result;
}

// --- Browsing ----------------------------------------------------------------------------------------------

void CSVImportMapping::setContentIndex(qsizetype index)
{
    // Emits only when a non-negative index actually changes; the index counts raw rows, header
    // included.
    if (index < 0 || (index >= m_content.rows.size() && index != 0) || index == m_contentIndex)
        return;
    m_contentIndex = index;
    emit contentIndexChanged();
}

QStringList CSVImportMapping::currentContent() const
{
    // value() gives an empty list when the index lies outside the rows, as with an empty file.
    return m_content.rows.value(m_contentIndex);
}

bool CSVImportMapping::hasNextRecord() const
{
    return m_contentIndex + 1 < m_content.rows.size();
}

bool CSVImportMapping::hasPreviousRecord() const
{
    return m_contentIndex > 0 && !m_content.rows.isEmpty();
}

void CSVImportMapping::nextRecord()
{
    if (hasNextRecord())
        setContentIndex(m_contentIndex + 1);
}

void CSVImportMapping::previousRecord()
{
    if (hasPreviousRecord())
        setContentIndex(m_contentIndex - 1);
}
