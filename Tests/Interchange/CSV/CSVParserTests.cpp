/*
 * Exercises CSVParser by feeding it bytes, either whole or in fixed-size pieces, and checking what
 * it gives after finish: the rows, the detected delimiter, the decoded encoding and the reported
 * issues. The local parse helper runs every in-memory test through the same feed, finish and
 * takeContent order. Feeding the same input in pieces of 1, 3 or 5 bytes shows that a quote, a
 * line end or a multi-byte sequence split across two feeds is read as if it came whole. The
 * file-based tests go through CSVParser::readFile instead, which returns an optional content and
 * fills an Error when it fails.
 */
#include "Interchange/CSV/CSVParser.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using ParsedRows = QList<QStringList>;

// Builds a parser for the encoding, feeds the bytes and ends the input with finish before taking
// the content. A piece of 0 or less feeds everything at once. Otherwise the bytes go in slices of
// `piece` bytes with a shorter last slice: 10 bytes in pieces of 3 are fed as 3, 3, 3 and 1.
CSVContent parse(const QByteArray &bytes, const QByteArray &encoding = "UTF-8", qsizetype piece = 0)
{
    CSVParser parser(encoding);
    EXPECT_TRUE(parser.isValid());
    if (piece <= 0) {
        parser.feed(bytes);
    } else {
        for (qsizetype i = 0; i < bytes.size(); i += piece)
            parser.feed(QByteArrayView(bytes).sliced(i, std::min(piece, bytes.size() - i)));
    }
    parser.finish();
    return parser.takeContent();
}

// A file of `size` bytes: lines of "a,b,<number>" and a last line filled up to the size, no final line end.
QByteArray exactFile(qsizetype size)
{
    QByteArray bytes;
    int n = 0;
    // Stopping while fewer than 40 bytes would remain leaves room for "last," and a run of x that
    // is never empty, so the file always ends inside that unterminated last record.
    while (bytes.size() + 40 < size)
        bytes += "a,b," + QByteArray::number(n++) + "\n";
    bytes += "last,";
    bytes += QByteArray(size - bytes.size(), 'x');
    return bytes;
}

} // namespace

// Each case is parsed whole and in pieces of 1 and 3 bytes, and all three must give the same rows
// and delimiter with no issues. As the cases show, "a;b,c" picks the semicolon, a delimiter inside
// quotes is not counted, and a stray quote inside an unquoted field is literal. Blank lines give
// no rows and a lone CR ends a line.
TEST(CSVParser, Inputs_GiveTheirRows)
{
    const struct {
        const char *name;
        QByteArray bytes;
        ParsedRows rows;
        // The delimiter the parser reports. It is a null QChar when the first line offers none to
        // detect, as for the empty input.
        QChar delimiter;
    } cases[] = {
        {"plain", "a,b,c\n1,2,3\n", {{"a", "b", "c"}, {"1", "2", "3"}}, u','},
        {"detected semicolon", "a;b,c\n", {{"a", "b,c"}}, u';'},
        {"tab", "a\tb\n", {{"a", "b"}}, u'\t'},
        {"no delimiter in the first line", "abc\nd,e\n", {{"abc"}, {"d,e"}}, QChar()},
        {"quoted comma", "A,\"x, y\",B\n", {{"A", "x, y", "B"}}, u','},
        {"quoted line end", "a,\"one\ntwo\",c\nd,e,f", {{"a", "one\ntwo", "c"}, {"d", "e", "f"}}, u','},
        {"doubled quotes", "\"He said \"\"hi\"\"\",x\n", {{"He said \"hi\"", "x"}}, u','},
        {"stray quote inside a field", "ab\"c,d\n", {{"ab\"c", "d"}}, u','},
        {"stray quote does not swallow the next line", "5\" nail,x\ny,z\n", {{"5\" nail", "x"}, {"y", "z"}}, u','},
        {"text after a closing quote", "\"ab\"c,d\n", {{"abc", "d"}}, u','},
        {"trailing delimiter", "a,b,\n", {{"a", "b", ""}}, u','},
        {"quoted empty field", "a,\"\",b\n", {{"a", "", "b"}}, u','},
        {"CRLF and blank lines", "a,b\r\n\r\n\nc,d\r\n", {{"a", "b"}, {"c", "d"}}, u','},
        {"CR alone", "a,b\rc,d", {{"a", "b"}, {"c", "d"}}, u','},
        {"last line without line end", "a,b\nc,d", {{"a", "b"}, {"c", "d"}}, u','},
        {"NUL is data", QByteArray("a,b\0c\nd,e\n", 10), {{"a", QString::fromUtf8("b\0c", 3)}, {"d", "e"}}, u','},
        {"quoted first field with a delimiter", "\"x;y\",z\n", {{"x;y", "z"}}, u','},
        {"UTF-8 byte-order mark", "\xEF\xBB\xBFname,city\n", {{"name", "city"}}, u','},
        {"empty", "", {}, QChar()},
    };
    for (const auto &c : cases) {
        for (qsizetype piece : {qsizetype(0), qsizetype(1), qsizetype(3)}) {
            const CSVContent content = parse(c.bytes, "UTF-8", piece);
            EXPECT_EQ(content.rows, c.rows) << c.name << " in pieces of " << piece;
            EXPECT_EQ(content.delimiter, c.delimiter) << c.name;
            EXPECT_TRUE(content.issues.isEmpty()) << c.name;
        }
    }
}

// A record that ends exactly at the end of a 2048-byte piece, with no line end, must still come
// out of finish whole. For 4096 bytes the input spans two pieces, so a piece boundary falls inside
// the data as well as at its end.
TEST(CSVParser, FilesOfBufferSizes_KeepTheirLastRecord)
{
    for (qsizetype size : {2048, 4096}) {
        const QByteArray bytes = exactFile(size);
        ASSERT_EQ(bytes.size(), size);
        const CSVContent content = parse(bytes, "UTF-8", 2048);
        ASSERT_FALSE(content.rows.isEmpty());
        EXPECT_EQ(content.rows.last().first(), QStringLiteral("last")) << size;
        // The last field is every byte after the last comma, so its length shows no x was lost or
        // repeated at a piece boundary.
        EXPECT_EQ(content.rows.last().last().size(), size - bytes.lastIndexOf(',') - 1) << size;
    }
    // One record longer than any read buffer is an ordinary record.
    const QByteArray wide = "x," + QByteArray(100000, 'y') + "\nz,w\n";
    // The 100000-byte field spans 49 pieces of 2048 bytes and is still one field of the first row.
    const CSVContent content = parse(wide, "UTF-8", 2048);
    ASSERT_EQ(content.rows.size(), 2);
    EXPECT_EQ(content.rows[0][1].size(), 100000);
}

// Text starting with a UTF-16 byte-order mark is decoded as UTF-16 although windows-1252 was asked
// for, and the content reports a UTF-16 encoding. Pieces of 5 bytes split a two-byte code unit at
// every other piece boundary.
TEST(CSVParser, UTF16WithByteOrderMark_IsDecodedWhateverEncodingWasAsked)
{
    const QString text = QStringLiteral("Name;Stadt\nMüller;Köln\n");
    QByteArray little("\xFF\xFE");
    little.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    // The big-endian form is built by hand, each code unit written high byte first after FE FF.
    QByteArray big("\xFE\xFF");
    for (QChar c : text) {
        big.append(char(c.unicode() >> 8));
        big.append(char(c.unicode() & 0xFF));
    }
    for (const QByteArray &bytes : {little, big}) {
        const CSVContent content = parse(bytes, "windows-1252", 5);
        EXPECT_EQ(content.rows, (ParsedRows{{"Name", "Stadt"}, {QStringLiteral("Müller"), QStringLiteral("Köln")}}));
        EXPECT_EQ(content.delimiter, u';');
        EXPECT_TRUE(content.issues.isEmpty());
        EXPECT_TRUE(content.encoding.startsWith("UTF-16"));
    }
    // A UTF-8 mark wins the same way, also when it arrives a byte at a time.
    const CSVContent utf8 = parse("\xEF\xBB\xBF" + text.toUtf8(), "windows-1252", 1);
    EXPECT_EQ(utf8.rows, (ParsedRows{{"Name", "Stadt"}, {QStringLiteral("Müller"), QStringLiteral("Köln")}}));
    EXPECT_TRUE(utf8.issues.isEmpty());
}

TEST(CSVParser, Windows1252_IsDecodedWhenChosen)
{
    // With windows-1252 chosen and no byte-order mark, each of the two single bytes becomes one
    // character, ß and the euro sign, and no issues are reported.
    const CSVContent content = parse("Stra\xDF" "e,\x80" "5\n", "windows-1252");
    EXPECT_EQ(content.rows, (ParsedRows{{QStringLiteral("Straße"), QStringLiteral("€5")}}));
    EXPECT_TRUE(content.issues.isEmpty());
}

TEST(CSVParser, UndecodableBytes_AreReportedApartFromTheData)
{
    const CSVContent content = parse("a,b\nStra\xDF" "e,\xFF\xFE x\nc,d\n");
    ASSERT_EQ(content.rows.size(), 3);
    EXPECT_EQ(content.rows[2], (QStringList{"c", "d"}));
    EXPECT_TRUE(content.rows[1][0].contains(QChar(0xFFFD)));
    ASSERT_EQ(content.issues.size(), 1);
    EXPECT_EQ(content.issues[0].line, 2);
    // A sequence cut off by the end of the file is undecodable too.
    const CSVContent cut = parse("a,b\n\xC3");
    // An incomplete sequence left over at finish is reported on the line where it started.
    ASSERT_EQ(cut.issues.size(), 1);
    EXPECT_EQ(cut.issues[0].line, 2);
}

TEST(CSVParser, QuoteOpenAtTheEnd_IsReportedAndTheTextKept)
{
    const CSVContent content = parse("a,b\nc,\"open\nstill\n");
    ASSERT_EQ(content.rows.size(), 2);
    EXPECT_EQ(content.rows[1], (QStringList{"c", "open\nstill\n"}));
    ASSERT_EQ(content.issues.size(), 1);
    EXPECT_EQ(content.issues[0].line, 2);
}

TEST(CSVParser, ExplicitDelimiter_IsUsedWithoutDetection)
{
    // With the delimiter given, no detection runs, so the comma is data and only the semicolon
    // splits. rows() is read without taking the content.
    CSVParser parser("UTF-8", u';');
    parser.feed("a,b;c\n");
    parser.finish();
    EXPECT_EQ(parser.rows(), (ParsedRows{{"a,b", "c"}}));
}

TEST(CSVParser, UnknownEncoding_FailsReadingWithAnError)
{
    QTemporaryDir dir;
    Error error;
    // The new directory is empty, so a.csv is missing too, yet the error names the unknown
    // encoding. With a known encoding, the missing file is the error and its name is reported.
    EXPECT_FALSE(CSVParser::readFile(dir.filePath("a.csv"), "no-such-encoding", QChar(), &error));
    EXPECT_TRUE(error.localizedDescription().contains("no-such-encoding"));
    EXPECT_FALSE(CSVParser::readFile(dir.filePath("missing.csv"), "UTF-8", QChar(), &error));
    EXPECT_TRUE(error.localizedDescription().contains("missing.csv"));
}

TEST(CSVParser, TwentyMegabyteFile_ReadsWhole)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.csv"));
    QByteArray line = "1234,\"Company, Inc.\",\"Street 1\nSecond line\",Köln,\"said \"\"x\"\"\",";
    // Padding with z brings each line to 200 bytes including its line end, however many bytes the
    // literal's Köln takes.
    line += QByteArray(200 - line.size() - 1, 'z') + "\n";
    const int lines = 20 * 1024 * 1024 / line.size();
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray block;
        for (int i = 0; i < 1000; ++i)
            block += line;
        for (int i = 0; i < lines / 1000; ++i)
            file.write(block);
    }
    Error error;
    const std::optional<CSVContent> content = CSVParser::readFile(path, "UTF-8", QChar(), &error);
    ASSERT_TRUE(content) << error.toString().toStdString();
    // 20 * 1024 * 1024 / 200 = 104857 lines are planned, but only whole blocks of 1000 are
    // written, 104 of them, so 104000 rows are expected.
    ASSERT_EQ(content->rows.size(), lines / 1000 * 1000);
    // Six fields in the last row show that the quoted line end kept each 200-byte line a single
    // record.
    EXPECT_EQ(content->rows.last().size(), 6);
    EXPECT_EQ(content->rows.last()[2], QStringLiteral("Street 1\nSecond line"));
    EXPECT_EQ(content->rows.last()[4], QStringLiteral("said \"x\""));
    EXPECT_TRUE(content->issues.isEmpty());
}
