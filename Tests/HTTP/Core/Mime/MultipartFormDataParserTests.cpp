/*
 * Drives the streaming multipart parser through a delegate that records every callback, then
 * checks part boundaries, headers, preamble and epilogue, both for a whole body and for the same
 * body fed one byte at a time. Standalone header parsing, the inputs that must be refused, and the
 * quoted-printable and base64 decoders are checked on their own. A parser is made by create from a
 * boundary, given a delegate with setDelegate and fed with appendData, which returns false once
 * the input is refused.
 */
#include "HTTP/Core/Mime/MultipartFormDataParser.h"

#include "HTTP/HTTPTestSupport.h"

#include <gtest/gtest.h>

namespace {

// Collects the events as one transcript: what a delegate saw, independent of how the body was cut.
class Transcript : public MultipartFormDataParserDelegate
{
public:
    // Preamble and epilogue accumulate across calls, since a body cut into pieces delivers them in
    // several calls.
    QByteArray preamble, epilogue;
    QStringList starts;
    QList<QByteArray> contents;
    int ends = 0;

    void processPreambleData(const QByteArray &data) override { preamble += data; }
    // Records the disposition value, its name parameter and the content type joined by '|',
    // leaving a field empty where the part lacks it; the empty QByteArray appended below gives
    // this part's content a slot to grow.
    void processStartOfPart(const MultipartMessageHeader &header) override
    {
        starts.append(header.value(QStringLiteral("Content-Disposition")) + QLatin1Char('|')
                      + header.param(QStringLiteral("Content-Disposition"), QStringLiteral("name")) + QLatin1Char('|')
                      + header.value(QStringLiteral("Content-Type")));
        contents.append(QByteArray());
    }
    // One part's content may arrive in several pieces, so each piece is appended to the slot
    // opened by the latest processStartOfPart.
    void processContent(const QByteArray &data, const MultipartMessageHeader &) override { contents.last() += data; }
    void processEndOfPart(const MultipartMessageHeader &) override { ++ends; }
    void processEpilogueData(const QByteArray &data) override { epilogue += data; }
};

// The second delimiter carries trailing spaces, the second header is folded onto a continuation
// line and holds an escaped quote, and the third part has no header at all; the CRLF before each
// delimiter belongs to the delimiter, not to the content.
const QByteArray kBody = "This is the preamble.\r\n"
                         "--XyZ\r\n"
                         "Content-Disposition: form-data; name=\"title\"\r\n"
                         "\r\n"
                         "A line\r\n--XyNot the boundary\r\n"
                         "--XyZ  \r\n"
                         "Content-Disposition: form-data;\r\n name=\"file\"; filename=\"a\\\"b.txt\"\r\n"
                         "Content-Type: text/csv\r\n"
                         "\r\n"
                         "a,b\r\nc,d"
                         "\r\n--XyZ\r\n"
                         "\r\n"
                         "no header at all"
                         "\r\n--XyZ--\r\n"
                         "The epilogue.";

} // namespace

TEST(MultipartFormDataParser, WholeBodyAndByteByByteGiveTheSameParts)
{
    Transcript whole;
    auto parser = MultipartFormDataParser::create("XyZ");
    parser->setDelegate(&whole);
    ASSERT_TRUE(parser->appendData(kBody));
    // The preamble ends before the CRLF that precedes the first delimiter.
    EXPECT_EQ(whole.preamble, QByteArray("This is the preamble."));
    // The headerless third part is reported with text/plain as its content type.
    EXPECT_EQ(whole.starts, (QStringList{QStringLiteral("form-data|title|"), QStringLiteral("form-data|file|text/csv"),
                                         QStringLiteral("||text/plain")}));
    ASSERT_EQ(whole.contents.size(), 3);
    // A line that begins like the boundary but is not it stays content.
    EXPECT_EQ(whole.contents[0], QByteArray("A line\r\n--XyNot the boundary"));
    EXPECT_EQ(whole.contents[1], QByteArray("a,b\r\nc,d"));
    EXPECT_EQ(whole.contents[2], QByteArray("no header at all"));
    EXPECT_EQ(whole.ends, 3);
    EXPECT_EQ(whole.epilogue, QByteArray("The epilogue."));

    Transcript bytes;
    auto byteParser = MultipartFormDataParser::create("XyZ");
    byteParser->setDelegate(&bytes);
    // Single bytes cut every delimiter and header at every position, so equal transcripts show the
    // parser carries its state across appendData calls.
    for (char c : kBody)
        ASSERT_TRUE(byteParser->appendData(QByteArray(1, c)));
    EXPECT_EQ(bytes.preamble, whole.preamble);
    EXPECT_EQ(bytes.starts, whole.starts);
    EXPECT_EQ(bytes.contents, whole.contents);
    EXPECT_EQ(bytes.ends, whole.ends);
    EXPECT_EQ(bytes.epilogue, whole.epilogue);
}

TEST(MultipartFormDataParser, FieldParametersQuotedEscapedAndFolded)
{
    const auto header = MultipartMessageHeader::parse(
        "Content-Disposition: form-data; name=\"file\";\r\n filename=\"a\\\"b.txt\"\r\nX-Bad line\r\n");
    // Field names are looked up case-insensitively, and the parameters after the first semicolon
    // are split off the value.
    EXPECT_EQ(header.value(QStringLiteral("content-disposition")), QStringLiteral("form-data"));
    EXPECT_EQ(header.param(QStringLiteral("Content-Disposition"), QStringLiteral("name")), QStringLiteral("file"));
    // The folded second line joins the field, and the backslash escape inside quotes yields a
    // plain quote.
    EXPECT_EQ(header.param(QStringLiteral("Content-Disposition"), QStringLiteral("filename")), QStringLiteral("a\"b.txt"));
    // The line without a colon is dropped here, whereas the streaming parser refuses such a line
    // in RefusesWhatCannotBeParsed.
    EXPECT_EQ(header.fields().size(), 1);
    // A value written without the customary space after the colon keeps its first character.
    EXPECT_EQ(MultipartMessageHeaderField::parse("Content-Type:text/plain")->value(), QStringLiteral("text/plain"));
}

TEST(MultipartFormDataParser, RefusesWhatCannotBeParsed)
{
    // An empty boundary gives no parser at all.
    EXPECT_EQ(MultipartFormDataParser::create(""), nullptr);
    auto parser = MultipartFormDataParser::create("b");
    // A header line without a colon makes appendData return false.
    EXPECT_FALSE(parser->appendData("--b\r\nno colon here\r\n\r\ncontent"));
    // A header that never ends is not buffered without bound.
    auto endless = MultipartFormDataParser::create("b");
    // About 100 KiB is offered and the loop stops at the first refusal, so the expectation holds
    // only if the parser caps an unfinished header below that.
    bool accepted = endless->appendData("--b\r\nX: ");
    for (int i = 0; i < 100 && accepted; ++i)
        accepted = endless->appendData(QByteArray(1024, 'a'));
    EXPECT_FALSE(accepted);
}

TEST(MultipartFormDataParser, QuotedPrintable)
{
    // =3D decodes to '=', the soft line break "=\r\n" vanishes, and =41 decodes to 'A'.
    EXPECT_EQ(MultipartFormDataParser::decodedQuotedPrintableData("a=3Db=\r\nc=41"), QByteArray("a=bcA"));
    // A lone '=' at the very end is dropped.
    EXPECT_EQ(MultipartFormDataParser::decodedQuotedPrintableData("end="), QByteArray("end"));
    EXPECT_EQ(MultipartFormDataParser::decodedData("YWJj", MultipartFormDataParser::TransferEncoding::Base64), QByteArray("abc"));
}
