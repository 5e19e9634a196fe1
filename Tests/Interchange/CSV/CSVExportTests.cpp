/*
 * Checks the CSV writer end to end. Each test builds fields with fieldsFor and writes rows with
 * CSVExport::writeRows into a temporary folder. It then reads the file back in two ways: through
 * CSVParser::readFile, and through a python3 child process running the csv module. Both results
 * are compared with the header titles followed by CSVExport::textForValue of every value. The
 * round-trip test repeats for each delimiter and encoding pair, while the other two tests cover
 * rows of one empty column and failed writes that must leave the existing target alone with no
 * stray file.
 */
#include "Interchange/CSV/CSVExport.h"
#include "Interchange/CSV/CSVParser.h"
#include "Platform/Foundation/Decimal.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

// Rows are lists of values; field i reads value i.
QList<CSVExport::Field> fieldsFor(int count)
{
    QList<CSVExport::Field> fields;
    // Every title holds a comma, double quotes and a non-ASCII letter, so the header row itself
    // must be quoted and encoded: column 1 is titled Field 1, "ü". QList::value gives an invalid
    // QVariant for a column past the end of a shorter row.
    for (int column = 0; column < count; ++column)
        fields.append({ QStringLiteral("Field %1, \"%2\"").arg(column).arg(QStringLiteral("ü")),
                        [column](const QVariant &row) { return row.toList().value(column); },
                        nullptr });
    return fields;
}

// A value of every kind a list shows, the awkward texts among them.
QVariantList awkwardRow(bool unicode)
{
    // The texts cover all three offered delimiters, quotes, every line-end form, a leading '#',
    // backslashes and edge spaces, plus a null string and an invalid QVariant; the Decimal, bool,
    // integer, double and date-time values test conversion through textForValue rather than a
    // fixed spelling.
    QVariantList row{ QStringLiteral("plain"),
                      QStringLiteral("a,b;c\td"),
                      QStringLiteral("say \"hi\""),
                      QStringLiteral("\"quoted\""),
                      QStringLiteral("two\nlines"),
                      QStringLiteral("carriage\rreturn and\r\nboth"),
                      QStringLiteral("# not a comment"),
                      QStringLiteral("back\\slash \\\" mixed"),
                      QStringLiteral("  spaces kept  "),
                      QString(),
                      QVariant(),
                      QVariant::fromValue(Decimal::fromString(QStringLiteral("-1234.5600"))),
                      true,
                      qint64(-42),
                      3.25,
                      QDateTime(QDate(2024, 3, 10), QTime(14, 30)) };
    // The non-Unicode variant keeps to characters both windows-1252 and ISO-8859-15 can encode
    // (the euro sign included), because a value the encoding cannot hold makes the export fail, as
    // the last test shows.
    if (unicode)
        row << QStringLiteral("Grüße, Ærø – 日本語 ✓ 😀") << QStringLiteral("Ä\nÖ\"Ü");
    else
        row << QStringLiteral("Grüße, Ærø; café €");
    return row;
}

// What the export writes for each value of a row: the text the reader must give back.
QStringList expectedTexts(const QList<CSVExport::Field> &fields, const QVariantList &row)
{
    // Expected texts come from the same conversion the writer uses, so a mismatch points at
    // quoting, line ends or encoding rather than at number or date formatting.
    QStringList texts;
    for (const CSVExport::Field &field : fields)
        texts.append(CSVExport::textForValue(field, field.value(row)));
    return texts;
}

// The rows as Python's csv module reads the file.
QList<QStringList> readWithPython(const QString &path, const QByteArray &encoding, const QString &delimiter)
{
    // The file is opened with newline='' so the csv module sees \r and \r\n inside quoted fields
    // as written instead of translating them; the rows come back as a JSON array of arrays of
    // strings.
    const QString script = QStringLiteral(
        "import csv, json, sys\n"
        "with open(sys.argv[1], newline='', encoding=sys.argv[2]) as f:\n"
        "    print(json.dumps(list(csv.reader(f, delimiter=sys.argv[3]))))\n");
    QProcess python;
    // The path, Python's codec name and the delimiter become sys.argv[1] to [3] of the -c script.
    python.start(QStringLiteral("python3"), { QStringLiteral("-c"), script, path, QString::fromLatin1(encoding), delimiter });
    // A failed start, a timeout after 30 seconds or a nonzero exit adds a non-fatal failure with
    // Python's error output and returns no rows, so the caller's comparison fails too.
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
        ADD_FAILURE() << python.readAllStandardError().toStdString();
        return {};
    }
    QList<QStringList> rows;
    // Output that is not valid JSON gives a null document whose array is empty, which also yields
    // no rows.
    for (const QJsonValue &row : QJsonDocument::fromJson(python.readAllStandardOutput()).array()) {
        QStringList fields;
        for (const QJsonValue &field : row.toArray())
            fields.append(field.toString());
        rows.append(fields);
    }
    return rows;
}

QByteArray contents(const QString &path)
{
    QFile file(path);
    // An unreadable target reads as the marker "<missing>", so a deleted file cannot match the old
    // contents.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

} // namespace

// Every kind of value, with every separator and encoding offered, reads back exactly as it was written,
// through the project's own reader and through Python's csv module.
TEST(CSVExport, EveryFieldType_ReadsBackExactly_ThroughOurReaderAndPythons)
{
    QTemporaryDir dir;
    // pythonEncoding is Python's name for the same encoding Qt is given in encoding.
    const struct {
        QString delimiter;
        QByteArray encoding;
        const char *pythonEncoding;
        bool unicode;
    } cases[] = {
        { QStringLiteral(","), "UTF-8", "utf-8", true },
        { QStringLiteral(";"), "UTF-8", "utf-8", true },
        { QStringLiteral("\t"), "UTF-16LE", "utf-16-le", true },
        { QStringLiteral(","), "windows-1252", "cp1252", false },
        { QStringLiteral(";"), "ISO-8859-15", "iso-8859-15", false },
    };
    for (const auto &entry : cases) {
        SCOPED_TRACE(entry.encoding.toStdString() + " " + entry.delimiter.toStdString());
        const QVariantList row = awkwardRow(entry.unicode);
        // One field per value, so the unicode rows give 18 columns (16 shared values plus 2) and
        // the others 17.
        const QList<CSVExport::Field> fields = fieldsFor(int(row.size()));
        // A second row in another order, so records are told apart.
        QVariantList reversed = row;
        std::reverse(reversed.begin(), reversed.end());
        // Every case writes the same path, so each export must replace the file the previous case
        // left.
        const QString path = dir.filePath(QStringLiteral("export.csv"));
        CSVExport::Options options;
        options.delimiter = entry.delimiter;
        options.encoding = entry.encoding;
        Error error;
        ASSERT_TRUE(CSVExport::writeRows({ row, reversed }, fields, path, options, &error))
            << error.localizedDescription().toStdString();

        // The expected rows start with the titles, relying on default options writing a header
        // row.
        QList<QStringList> expected;
        QStringList header;
        for (const CSVExport::Field &field : fields)
            header.append(field.title);
        expected << header << expectedTexts(fields, row) << expectedTexts(fields, reversed);

        // The parser takes a single delimiter character, the first and only one of the option's
        // string.
        const std::optional<CSVContent> ours = CSVParser::readFile(path, entry.encoding, entry.delimiter.at(0), &error);
        ASSERT_TRUE(ours.has_value()) << error.localizedDescription().toStdString();
        EXPECT_TRUE(ours->issues.isEmpty());
        EXPECT_EQ(ours->rows, expected);
        // Python's reader must agree with ours row for row, header included.
        EXPECT_EQ(readWithPython(path, entry.pythonEncoding, entry.delimiter), expected);
    }
}

// A list of one column whose value is empty is still a record: not a blank line, which readers skip.
TEST(CSVExport, OneEmptyField_IsStillARecord)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("one.csv"));
    CSVExport::Options options;
    // Without a header the file holds only the three records, so a skipped blank line would show
    // as a missing row.
    options.exportsHeader = false;
    // The null string and the invalid QVariant must both come back as an empty field.
    ASSERT_TRUE(CSVExport::writeRows({ QVariantList{ QString() }, QVariantList{ QStringLiteral("x") },
                                       QVariantList{ QVariant() } },
                                     fieldsFor(1), path, options));
    const std::optional<CSVContent> ours = CSVParser::readFile(path);
    ASSERT_TRUE(ours.has_value());
    const QList<QStringList> expected{ { QString() }, { QStringLiteral("x") }, { QString() } };
    EXPECT_EQ(ours->rows, expected);
    EXPECT_EQ(readWithPython(path, "utf-8", QStringLiteral(",")), expected);
}

// The target is replaced only by a complete file: a value the encoding cannot hold, a bad separator or
// a folder in the way leave what was there, and say why.
TEST(CSVExport, AFailedExport_LeavesTheTargetAsItWas)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kept.csv"));
    {
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::WriteOnly));
        kept.write("old,contents\n");
    }
    const QList<CSVExport::Field> fields = fieldsFor(2);
    CSVExport::Options latin;
    latin.encoding = "windows-1252";
    Error error;
    // The second value cannot be encoded in windows-1252, so the write fails midway through the
    // rows.
    EXPECT_FALSE(CSVExport::writeRows({ QVariantList{ QStringLiteral("fine"), QStringLiteral("日本") } }, fields, path,
                                      latin, &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_EQ(contents(path), QByteArray("old,contents\n"));

    CSVExport::Options badDelimiter;
    // A double quote cannot serve as the delimiter; with no rows at all, the refusal comes from
    // the options alone.
    badDelimiter.delimiter = QStringLiteral("\"");
    error = Error();
    EXPECT_FALSE(CSVExport::writeRows({}, fields, path, badDelimiter, &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_EQ(contents(path), QByteArray("old,contents\n"));

    // A folder at the target path makes the final replacement impossible.
    ASSERT_TRUE(QDir(dir.path()).mkdir(QStringLiteral("folder.csv")));
    error = Error();
    EXPECT_FALSE(CSVExport::writeRows({}, fields, dir.filePath(QStringLiteral("folder.csv")), CSVExport::Options(), &error));
    EXPECT_FALSE(error.isNull());
    EXPECT_TRUE(QFileInfo(dir.filePath(QStringLiteral("folder.csv"))).isDir());
    // QDir::Files lists no folders, so any file besides kept.csv would be a temporary file the
    // failed export left behind.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{ QStringLiteral("kept.csv") }) << "no temporary file left";
}
