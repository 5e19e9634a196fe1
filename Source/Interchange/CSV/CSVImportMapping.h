// What the CSV import window decides, apart from the window: the fields an import offers (a field list
// plus fields added in code), the rows of the chosen file, which column feeds which field (recognised
// from the header names of the first row, changed by the user), whether every required field is fed,
// and each record turned into typed values keyed by the field's key. Every CSV import (clients, line
// items, catalogue items) stands on it; it changes no data. Main thread only.
//
// Cells are read strictly: a decimal keeps its sign and is read in the user's locale, a date in the
// locale's short style (or ISO 8601); a cell that reads as neither is a problem reported with its record
// and column, never a value of 0 or a silently missing one. The caller decides to import nothing then.
#pragma once

#include "Interchange/CSV/CSVFieldInfo.h"
#include "Interchange/CSV/CSVParser.h"
#include "Platform/Core/Error.h"

#include <QObject>
#include <QVariantMap>

// One field of the import with the column assigned to it.
struct CSVImportField
{
    CSVFieldInfo info;
    QString localizedDisplayName; // what the user sees
    int row = -1; // the column: 0 and up, CSVImportMapping::kUnassigned or kDoNotImportRow

    bool isDoNotImport() const;
};

// A cell that does not read as its field's type.
struct CSVCellProblem
{
    int record = 0; // 1-based, as the window counts records (after a skipped header row)
    int column = 0; // 1-based
    QString field; // the field's localised name
    QString cell;
    QString expected; // "a number", "a date"

    // "Record 3, column 2 (Price): “abc” is not a number."
    QString description() const;
    bool operator==(const CSVCellProblem &) const = default;
};

// One record's values by key, and the cells that did not read.
struct CSVImportRecord
{
    QVariantMap values;
    QList<CSVCellProblem> problems;
};

class CSVImportMapping : public QObject
{
    Q_OBJECT

public:
    static constexpr int kUnassigned = -1;
    static constexpr int kDoNotImportRow = -2;
    static const QString kDoNotImportKeyPath; // "DNI"
    // The encoding of a file that is not UTF-8.
    static constexpr const char *kFallbackEncoding = "windows-1252";
    // How a field's name is drawn: required and not fed (red), fed by another of its group (grey).
    enum class FieldState { Plain, Missing, CoveredByGroup };

    explicit CSVImportMapping(QObject *parent = nullptr);

    // --- Fields ------------------------------------------------------------------------------------------
    // Replaces the fields by the list's (those not excluded from import), after "Do not import". A list
    // that cannot be read leaves the fields as they were, logs and answers false.
    bool loadFieldInfosFromFile(const QString &path, Error *error = nullptr);
    // Appends a field (the importers add one per custom field this way).
    void addKeyPath(const QString &keyPath, const QString &displayName, bool required,
                    const QString &type = QStringLiteral("string"));
    const QList<CSVImportField> &fieldInfos() const { return m_fields; }
    // The index of the last field whose (localised) display name is `name`; -1 when none.
    int fieldIndexByDisplayName(const QString &name) const;
    int fieldIndexByLocalizedDisplayName(const QString &name) const;

    // --- Content -----------------------------------------------------------------------------------------
    // Reads the file (encoding from a byte-order mark, else UTF-8, else Windows-1252 when the bytes are
    // not UTF-8; delimiter from the first line), then resets and recognises the mapping. A file that
    // cannot be read leaves no rows and answers false.
    bool loadCSVFromURL(const QString &path, Error *error = nullptr);
    void setContent(const CSVContent &content);
    const QList<QStringList> &rows() const { return m_content.rows; }
    const CSVContent &content() const { return m_content; }
    bool skipFirstRow() const { return m_skipFirstRow; }
    void setSkipFirstRow(bool skip);
    // The locale cells are read in; empty (the default) is the user's.
    void setLocaleIdentifier(const QString &identifier) { m_localeIdentifier = identifier; }

    // --- Mapping -----------------------------------------------------------------------------------------
    // Every field but "Do not import" unassigned.
    void resetFieldNameRows();
    // Each field takes the first column whose header (first row, without regard to case) is its display
    // name, else its localised name.
    void autorecognizeFieldNameRows();
    // The field of the column (the last with that row); -1 when none.
    int fieldIndexForColumn(int column) const;
    // What the user chose for a column: the field shown on it is freed, and the field of that localised
    // name takes it ("Do not import" takes nothing).
    void assignColumn(int column, const QString &localizedDisplayName);
    // The choices of a column's pop-up: "Do not import" and every field without a column.
    QList<int> unassignedFieldInfos() const;
    // The required fields not fed, directly or through their group.
    QList<int> orphanRequiredFieldInfos() const;
    bool isMappingFulfilled() const { return m_mappingFulfilled; }
    FieldState stateOfField(int index) const;

    // --- Records -----------------------------------------------------------------------------------------
    qsizetype numberOfDictionaries() const;
    CSVImportRecord dictionaryAtIndex(qsizetype index) const;
    // Every record in order; the problems of all of them in `problems` when given.
    QList<QVariantMap> allDictionaries(QList<CSVCellProblem> *problems = nullptr) const;
    // The values of the cells fed to fields; `record` numbers the problems.
    CSVImportRecord dictionaryForCSVRow(const QStringList &cells, int record = 0) const;

    // --- Browsing ----------------------------------------------------------------------------------------
    qsizetype contentIndex() const { return m_contentIndex; }
    void setContentIndex(qsizetype index);
    QStringList currentContent() const;
    bool hasNextRecord() const;
    bool hasPreviousRecord() const;
    void nextRecord();
    void previousRecord();

signals:
    // The fields' columns, or whether the mapping is fulfilled, changed.
    void mappingChanged();
    // Another record is shown, or the rows were replaced.
    void contentIndexChanged();

private:
    void mappingDidChange();
    bool groupIsAssigned(const QString &group) const;

    QList<CSVImportField> m_fields;
    CSVContent m_content;
    bool m_skipFirstRow = false;
    bool m_mappingFulfilled = false;
    qsizetype m_contentIndex = 0;
    QString m_localeIdentifier;
};
