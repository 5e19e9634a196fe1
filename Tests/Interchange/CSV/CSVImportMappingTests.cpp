/*
 * Tests CSVImportMapping, which ties the rows of parsed CSV content to a list of fields. Rows
 * arrive through setContent or loadCSVFromURL, and columns are matched to fields by header text or
 * chosen with assignColumn. dictionaryForCSVRow and allDictionaries then turn rows into maps keyed
 * by key path, with cells read as their field's type and unreadable cells reported as problems.
 * The fixture supplies a mapping built with addKeyPath, while the other tests cover header
 * recognition, locale-dependent reading, required groups, raw file bytes and browsing.
 */
#include "Interchange/CSV/CSVImportMapping.h"

#include "Platform/Foundation/Decimal.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using Rows = QList<QStringList>;

// Content with rows only and no parse issues, as if a file had read cleanly.
CSVContent content(const Rows &rows)
{
    CSVContent result;
    result.rows = rows;
    return result;
}

// A mapping of four fields: two names standing in for each other, a price and a date.
class CSVImportMappingTest : public ::testing::Test
{
protected:
    // The third argument marks company and last name as required; the fourth names the type that
    // cells of the column are read as.
    CSVImportMappingTest()
    {
        mapping.addKeyPath(QStringLiteral("company"), QStringLiteral("Company"), true);
        mapping.addKeyPath(QStringLiteral("lastName"), QStringLiteral("Last Name"), true);
        mapping.addKeyPath(QStringLiteral("price"), QStringLiteral("Price"), false, QStringLiteral("decimal"));
        mapping.addKeyPath(QStringLiteral("date"), QStringLiteral("Date"), false, QStringLiteral("date"));
        mapping.addKeyPath(QStringLiteral("isCompany"), QStringLiteral("Is Company"), false, QStringLiteral("boolean"));
    }

    // The column of the field with the display name.
    int column(const char *name) const
    {
        // fieldInfos starts with the Do-not-import entry, so field indices are one above the order
        // of addKeyPath; the row member holds the column assigned to the field.
        return mapping.fieldInfos().at(mapping.fieldIndexByDisplayName(QString::fromLatin1(name))).row;
    }

    // Every call overwrites the same file.csv in the fixture's folder, so a loop can reuse it case
    // after case.
    QString writeFile(const QByteArray &bytes)
    {
        const QString path = dir.filePath(QStringLiteral("file.csv"));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    QTemporaryDir dir;
    CSVImportMapping mapping;
};

} // namespace

// Header names are recognised without regard to case; a header row stays a record until it is skipped.
TEST_F(CSVImportMappingTest, Recognition_FindsColumnsByHeaderAndKeepsTheHeaderUnlessSkipped)
{
    // Headers match display names regardless of case, so PRICE finds Price and company finds
    // Company, while Other matches no field.
    mapping.setContent(content({ { QStringLiteral("PRICE"), QStringLiteral("company"), QStringLiteral("Other") },
                                 { QStringLiteral("12"), QStringLiteral("Acme"), QStringLiteral("x") } }));
    EXPECT_EQ(column("Price"), 0);
    EXPECT_EQ(column("Company"), 1);
    EXPECT_EQ(column("Last Name"), CSVImportMapping::kUnassigned);
    // The Do-not-import entry is marked kDoNotImportRow rather than given a column.
    EXPECT_EQ(mapping.fieldInfos().first().row, CSVImportMapping::kDoNotImportRow);
    EXPECT_FALSE(mapping.isMappingFulfilled()) << "the last name is required";
    // Orphans are reported as indices into fieldInfos, not as columns.
    EXPECT_EQ(mapping.orphanRequiredFieldInfos(), QList<int> { mapping.fieldIndexByDisplayName(QStringLiteral("Last Name")) });

    // With the header not skipped, both rows count as records.
    EXPECT_EQ(mapping.numberOfDictionaries(), 2);
    QList<CSVCellProblem> problems;
    mapping.allDictionaries(&problems);
    // Record and column are counted from 1: PRICE sits in row 0 and column 0, so the problem reads
    // record 1, column 1.
    ASSERT_EQ(problems.size(), 1) << "the header's PRICE is not a number";
    EXPECT_EQ(problems.first().record, 1);
    EXPECT_EQ(problems.first().column, 1);

    // Skipping the first row drops the header from the records, and with it the problem.
    mapping.setSkipFirstRow(true);
    problems.clear();
    const QList<QVariantMap> records = mapping.allDictionaries(&problems);
    EXPECT_TRUE(problems.isEmpty());
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records.first().value(QStringLiteral("company")).toString(), QStringLiteral("Acme"));
    EXPECT_EQ(records.first().value(QStringLiteral("price")).value<Decimal>(), Decimal(12));
    // A column matched to no field adds no key to the record.
    EXPECT_FALSE(records.first().contains(QStringLiteral("Other")));
}

// Decimals keep their sign and read in the locale; a cell that is not a number is a problem naming its
// record and column, never a 0; an empty cell gives no key; a short row lacks the column's key.
TEST_F(CSVImportMappingTest, Cells_ReadAsTheirTypesOrAreReported)
{
    // A header row here serves only to match columns: Company 0, Price 1, Date 2, Is Company 3.
    mapping.setContent(content({ { QStringLiteral("Company"), QStringLiteral("Price"), QStringLiteral("Date"),
                                   QStringLiteral("Is Company") } }));
    const struct {
        const char *locale;
        const char *price;
        const char *expected; // null: a problem
    } decimals[] = {
        { "en_US", "1,234.50", "1234.5" },
        { "en_US", "-5", "-5" },
        { "en_US", "0.25", "0.25" },
        { "de_DE", "1.234,50", "1234.5" },
        { "de_DE", "-5,25", "-5.25" },
        { "en_US", "abc", nullptr },
        { "en_US", "12 EUR", nullptr },
    };
    for (const auto &test : decimals) {
        SCOPED_TRACE(std::string(test.locale) + " " + test.price);
        // The locale decides the grouping and decimal marks, so en_US "1,234.50" and de_DE
        // "1.234,50" both give 1234.5.
        mapping.setLocaleIdentifier(QString::fromLatin1(test.locale));
        // The given record number 7 is reported as it stands, while the price in column 1 is
        // reported as column 2.
        const CSVImportRecord record = mapping.dictionaryForCSVRow({ QStringLiteral("Acme"), QString::fromUtf8(test.price) }, 7);
        if (test.expected) {
            EXPECT_TRUE(record.problems.isEmpty());
            EXPECT_EQ(record.values.value(QStringLiteral("price")).value<Decimal>(),
                      Decimal::fromString(QString::fromLatin1(test.expected)));
        } else {
            EXPECT_FALSE(record.values.contains(QStringLiteral("price")));
            ASSERT_EQ(record.problems.size(), 1);
            EXPECT_EQ(record.problems.first(),
                      (CSVCellProblem { 7, 2, QStringLiteral("Price"), QString::fromUtf8(test.price), QStringLiteral("a number") }));
            EXPECT_EQ(record.problems.first().description(),
                      QStringLiteral("Record 7, column 2 (Price): “%1” is not a number.").arg(QString::fromUtf8(test.price)));
        }
    }

    mapping.setLocaleIdentifier(QStringLiteral("en_US"));
    // The short date 3/14/24 follows the en_US order of month, day and year.
    const CSVImportRecord dated = mapping.dictionaryForCSVRow(
        { QStringLiteral("Acme"), QString(), QStringLiteral("3/14/24"), QStringLiteral("TRUE") });
    EXPECT_TRUE(dated.problems.isEmpty());
    EXPECT_FALSE(dated.values.contains(QStringLiteral("price"))) << "an empty cell gives no key";
    EXPECT_EQ(dated.values.value(QStringLiteral("date")).toDateTime().date(), QDate(2024, 3, 14));
    EXPECT_EQ(dated.values.value(QStringLiteral("isCompany")), QVariant(true));
    // The ISO form of a date is read as well, under the same en_US locale.
    EXPECT_EQ(mapping.dictionaryForCSVRow({ QString(), QString(), QStringLiteral("2024-03-15") }).values.value(QStringLiteral("date")).toDateTime().date(),
              QDate(2024, 3, 15));
    // "yes" is not read as true; only "TRUE" and "1" are shown giving true.
    EXPECT_EQ(mapping.dictionaryForCSVRow({ QString(), QString(), QString(), QStringLiteral("yes") }).values.value(QStringLiteral("isCompany")),
              QVariant(false));
    EXPECT_EQ(mapping.dictionaryForCSVRow({ QString(), QString(), QString(), QStringLiteral("1") }).values.value(QStringLiteral("isCompany")),
              QVariant(true));
    // A text that is no date is reported with "a date" as what was expected.
    const CSVImportRecord badDate = mapping.dictionaryForCSVRow({ QString(), QString(), QStringLiteral("soon") }, 2);
    ASSERT_EQ(badDate.problems.size(), 1);
    EXPECT_EQ(badDate.problems.first().expected, QStringLiteral("a date"));

    // A row shorter than the mapped columns gives keys only for the cells it has.
    const CSVImportRecord shortRow = mapping.dictionaryForCSVRow({ QStringLiteral("Acme") });
    EXPECT_EQ(shortRow.values.keys(), QStringList { QStringLiteral("company") });
}

// Choosing "Do not import" frees the column's field; a field of a required group covers the others.
TEST_F(CSVImportMappingTest, Assignment_FreesFieldsAndCoversRequiredGroups)
{
    // A mapping of its own, loaded from a file, so the fixture's fields do not interfere.
    CSVImportMapping grouped;
    QTemporaryDir folder;
    const QString list = folder.filePath(QStringLiteral("fields.json"));
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // A and B share the required group name; D is excluded from import, which keeps it off the
    // mapping.
    file.write(R"([{"keyPath": "a", "displayName": "A", "required": true, "group": "name"},
                   {"keyPath": "b", "displayName": "B", "required": true, "group": "name"},
                   {"keyPath": "c", "displayName": "C"},
                   {"keyPath": "d", "displayName": "D", "excludeFromImport": true}])");
    file.close();
    ASSERT_TRUE(grouped.loadFieldInfosFromFile(list));
    // The Do-not-import entry plus A, B and C make four entries.
    ASSERT_EQ(grouped.fieldInfos().size(), 4) << "Do not import, A, B, C";
    EXPECT_EQ(grouped.fieldInfos().first().info.keyPath, CSVImportMapping::kDoNotImportKeyPath);
    grouped.setContent(content({ { QStringLiteral("x"), QStringLiteral("y") } }));
    EXPECT_FALSE(grouped.isMappingFulfilled());
    // Headers x and y match no field, so both required fields A (1) and B (2) are orphans.
    EXPECT_EQ(grouped.orphanRequiredFieldInfos(), (QList<int> { 1, 2 }));
    EXPECT_EQ(grouped.stateOfField(1), CSVImportMapping::FieldState::Missing);

    // Giving B a column covers A through their shared group, so the mapping is fulfilled.
    grouped.assignColumn(0, QStringLiteral("B"));
    EXPECT_TRUE(grouped.isMappingFulfilled());
    EXPECT_EQ(grouped.stateOfField(1), CSVImportMapping::FieldState::CoveredByGroup);
    EXPECT_EQ(grouped.stateOfField(2), CSVImportMapping::FieldState::Plain);
    // fieldIndexForColumn returns the index into fieldInfos: 2 for B.
    EXPECT_EQ(grouped.fieldIndexForColumn(0), 2);
    // Unassigned are the Do-not-import entry (0), A (1) and C (3).
    EXPECT_EQ(grouped.unassignedFieldInfos(), (QList<int> { 0, 1, 3 }));

    // Giving the column to C takes it from B, which becomes unassigned again.
    grouped.assignColumn(0, QStringLiteral("C"));
    EXPECT_EQ(grouped.fieldIndexForColumn(0), 3);
    EXPECT_EQ(grouped.fieldInfos().at(2).row, CSVImportMapping::kUnassigned) << "B was freed";
    // Do not import is chosen by the localized display name of entry 0.
    grouped.assignColumn(0, grouped.fieldInfos().first().localizedDisplayName);
    // A column set to Do not import maps to no field, hence -1.
    EXPECT_EQ(grouped.fieldIndexForColumn(0), -1);
    EXPECT_EQ(grouped.fieldInfos().at(3).row, CSVImportMapping::kUnassigned) << "Do not import frees C";
    EXPECT_EQ(grouped.fieldInfos().first().row, CSVImportMapping::kDoNotImportRow);
    // With neither A nor B assigned, the group is uncovered again.
    EXPECT_FALSE(grouped.isMappingFulfilled());

    // A list that cannot be read returns false without touching the loaded fields.
    EXPECT_FALSE(grouped.loadFieldInfosFromFile(folder.filePath(QStringLiteral("missing.json"))));
    EXPECT_EQ(grouped.fieldInfos().size(), 4) << "a list that cannot be read leaves the fields";
}

// Files as spreadsheets write them: a byte-order mark, semicolons, line ends in quotes, Windows-1252.
TEST_F(CSVImportMappingTest, Files_ReadWhateverTheSpreadsheetWrote)
{
    // Each case gives raw bytes as a spreadsheet might write them: a UTF-8 byte-order mark, a
    // semicolon delimiter with a comma decimal that must stay in one cell, a line end inside
    // quotes, and a windows-1252 byte whose expected text is shown.
    const struct {
        const char *name;
        QByteArray bytes;
        Rows rows;
    } cases[] = {
        { "byte-order mark", "\xEF\xBB\xBF" "Company,Last Name\nAcme,Smith\n",
          { { "Company", "Last Name" }, { "Acme", "Smith" } } },
        { "semicolons", "Company;Price\nAcme;1,5\n", { { "Company", "Price" }, { "Acme", "1,5" } } },
        { "quoted line end", "Company,Street\n\"Acme\",\"1 Main St\nSuite 4\"\n",
          { { "Company", "Street" }, { "Acme", "1 Main St\nSuite 4" } } },
        { "Windows-1252", "Company\nM\xFCller\n", { { "Company" }, { QString::fromUtf8("Müller") } } },
    };
    for (const auto &test : cases) {
        SCOPED_TRACE(test.name);
        // The fixture's file path is loaded directly, and each load replaces the previous rows.
        ASSERT_TRUE(mapping.loadCSVFromURL(writeFile(test.bytes)));
        EXPECT_EQ(mapping.rows(), test.rows);
        // Header recognition must run again on every newly loaded file.
        EXPECT_EQ(column("Company"), 0);
        EXPECT_TRUE(mapping.content().issues.isEmpty());
    }
    // A missing file fails and leaves no rows behind, so no records remain.
    EXPECT_FALSE(mapping.loadCSVFromURL(dir.filePath(QStringLiteral("missing.csv"))));
    EXPECT_TRUE(mapping.rows().isEmpty());
    EXPECT_EQ(mapping.numberOfDictionaries(), 0);
}

// Browsing walks the records of the file.
TEST_F(CSVImportMappingTest, Browsing_MovesWithinTheRecords)
{
    // Before any content there is nothing to move to in either direction.
    EXPECT_FALSE(mapping.hasPreviousRecord());
    EXPECT_FALSE(mapping.hasNextRecord());
    // Setting content starts at the first record.
    mapping.setContent(content({ { QStringLiteral("a") }, { QStringLiteral("b") } }));
    EXPECT_EQ(mapping.currentContent(), QStringList { QStringLiteral("a") });
    EXPECT_TRUE(mapping.hasNextRecord());
    mapping.nextRecord();
    EXPECT_EQ(mapping.currentContent(), QStringList { QStringLiteral("b") });
    EXPECT_FALSE(mapping.hasNextRecord());
    // nextRecord at the last record stays there, so the index remains 1.
    mapping.nextRecord();
    EXPECT_EQ(mapping.contentIndex(), 1);
    mapping.previousRecord();
    EXPECT_EQ(mapping.contentIndex(), 0);
}
