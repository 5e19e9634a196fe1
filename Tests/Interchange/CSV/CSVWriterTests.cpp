/*
 * Checks CSVWriter's quoting, lines and comment lines, delimiter rules and file output, reading
 * fields back through CSVParser to show the written text gives the same strings. A writer either
 * collects text in memory, read with stringValue, or writes to a path opened as Direct or Atomic.
 * For a path, closeFile reports success and fills an Error. The tests show missing folders and
 * characters the encoding cannot hold failing at closeFile, and an Atomic writer leaving an
 * existing destination as it was until then.
 */
#include "Interchange/CSV/CSVParser.h"
#include "Interchange/CSV/CSVWriter.h"

#include "Platform/Core/GenericException.h"
#include "Platform/Foundation/Decimal.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QByteArray writtenContents(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Parses the written text with the same delimiter and returns its first row, or an empty list when
// nothing was written. A quoted field must therefore come back as exactly the original string.
QStringList readBack(const QString &written, QChar delimiter = u',')
{
    CSVParser parser("UTF-8", delimiter);
    parser.feed(written.toUtf8());
    parser.finish();
    return parser.rows().value(0);
}

} // namespace

TEST(CSVWriter, Fields_AreQuotedOnlyWhereNeededAndOnlyQuotesDoubled)
{
    const struct {
        QVariant value;
        const char *written;
    } cases[] = {
        {QStringLiteral("plain"), "plain"},
        {QStringLiteral("a,b"), "\"a,b\""},
        {QStringLiteral("two\nlines"), "\"two\nlines\""},
        {QStringLiteral("say \"hi\""), "\"say \"\"hi\"\"\""},
        {QStringLiteral("back\\slash"), "\"back\\slash\""},
        {QStringLiteral("#first"), "\"#first\""},
        {QStringLiteral("not #first"), "not #first"},
        {QVariant(), ""},
        {QVariant::fromValue(Decimal::fromString(u"12.50")), "12.5"},
        {42, "42"},
        {true, "1"},
    };
    for (const auto &c : cases) {
        CSVWriter writer;
        writer.writeField(c.value);
        EXPECT_EQ(writer.stringValue(), QString::fromUtf8(c.written)) << c.written;
        // Only strings are read back, since 12.5 or 1 as read text would not equal the other
        // values.
        if (c.value.typeId() == QMetaType::QString) {
            EXPECT_EQ(readBack(writer.stringValue()), QStringList{c.value.toString()}) << c.written;
        }
    }
}

// A comment line first ends the half-written line, then writes # and its text without quotes
// although it holds a comma. writeLine ends the line that writeFields began.
TEST(CSVWriter, LinesAndComments_AreWrittenInOrder)
{
    CSVWriter writer;
    writer.writeLineWithFields({QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")});
    writer.writeField(QStringLiteral("half"));
    writer.writeCommentLine(QStringLiteral("note, as is"));
    writer.writeFields({1, 2});
    writer.writeLine();
    EXPECT_EQ(writer.stringValue(), QStringLiteral("a,b,c\nhalf\n#note, as is\n1,2\n"));
}

// A line end, a quote, # and a backslash are refused, as are two-character and empty delimiters,
// each with a GenericException whose reason names it. Once a field is written the delimiter cannot
// change: the throw leaves ; in place.
TEST(CSVWriter, Delimiter_IsCheckedAndFixedOnceWritingStarted)
{
    CSVWriter writer;
    for (const QString &bad : {QStringLiteral("\n"), QStringLiteral("\""), QStringLiteral("#"), QStringLiteral("\\"),
                               QStringLiteral(";;"), QString()}) {
        try {
            writer.setDelimiter(bad);
            ADD_FAILURE() << "accepted " << bad.toStdString();
        } catch (const GenericException &exception) {
            EXPECT_EQ(exception.reason(), bad + QStringLiteral(" cannot be used as a delimiter"));
        }
    }
    writer.setDelimiter(QStringLiteral(";"));
    writer.writeFields({QStringLiteral("a,b"), QStringLiteral("c;d")});
    // With ; as delimiter, a comma no longer needs quotes but a semicolon does.
    EXPECT_EQ(writer.stringValue(), QStringLiteral("a,b;\"c;d\""));
    EXPECT_THROW(writer.setDelimiter(QStringLiteral(",")), GenericException);
    EXPECT_EQ(writer.delimiter(), QStringLiteral(";"));
}

// The new text stays out of the destination until closeFile. A second closeFile still succeeds,
// and no extra file is left beside report.csv.
TEST(CSVWriter, AtomicFile_ReplacesTheDestinationOnlyWhenClosed)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("report.csv"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old\n");
    }
    CSVWriter writer(path, CSVWriter::Atomicity::Atomic);
    writer.writeLineWithFields({QStringLiteral("new")});
    EXPECT_EQ(writtenContents(path), "old\n");
    Error error;
    EXPECT_TRUE(writer.closeFile(&error)) << error.toString().toStdString();
    EXPECT_EQ(writtenContents(path), "new\n");
    EXPECT_TRUE(writer.closeFile());
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("report.csv")});
}

TEST(CSVWriter, Failures_AreReportedAndLeaveTheDestination)
{
    QTemporaryDir dir;
    {
        // A Direct writer into a missing folder fails only when closed, with the file's name in
        // the error.
        CSVWriter writer(dir.filePath(QStringLiteral("no/such/folder/a.csv")), CSVWriter::Atomicity::Direct);
        writer.writeField(QStringLiteral("x"));
        Error error;
        EXPECT_FALSE(writer.closeFile(&error));
        EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("a.csv")));
    }
    const QString path = dir.filePath(QStringLiteral("latin.csv"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old\n");
    }
    CSVWriter writer(path, CSVWriter::Atomicity::Atomic);
    // Latin-1 can hold Köln but not the euro sign. closeFile fails with that character in the
    // error, and the old contents stay.
    writer.setEncoding("ISO-8859-1");
    writer.writeField(QStringLiteral("Köln"));
    writer.writeField(QStringLiteral("€"));
    Error error;
    EXPECT_FALSE(writer.closeFile(&error));
    EXPECT_TRUE(error.localizedDescription().contains(QStringLiteral("€")));
    EXPECT_EQ(writtenContents(path), "old\n");
}

TEST(CSVWriter, ChosenEncoding_IsWritten)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("w.csv"));
    CSVWriter writer(path, CSVWriter::Atomicity::Direct);
    writer.setEncoding("windows-1252");
    writer.writeLineWithFields({QStringLiteral("Straße"), QStringLiteral("€5")});
    ASSERT_TRUE(writer.closeFile());
    // windows-1252 writes one byte each for ß and the euro sign.
    EXPECT_EQ(writtenContents(path), "Stra\xDF" "e,\x80" "5\n");
}
