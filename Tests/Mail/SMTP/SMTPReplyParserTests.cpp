/*
 * Tests SMTPReplyParser, which collects bytes through append and gives complete replies out of
 * next, one at a time. next returns Reply, NeedMore until a reply is complete, or Bad when the
 * bytes break the reply format; after Bad, reset is needed before parsing again. The tests feed
 * the same replies in different chunkings and check that the results do not depend on where reads
 * end. They also cover the raw-line record kept for the log and the limits on line length and
 * reply size.
 */
#include "Mail/SMTP/SMTPReplyParser.h"

#include <gtest/gtest.h>

namespace {

// Feeds `chunks` one after another and returns every reply as "code|line|line", then "bad" when the
// parser refused the bytes.
QStringList repliesOf(const QList<QByteArray> &chunks)
{
    SMTPReplyParser parser;
    QStringList replies;
    for (const QByteArray &chunk : chunks) {
        // next is drained after each chunk, because one chunk can finish several replies or none.
        parser.append(chunk);
        for (;;) {
            SMTPReply reply;
            const SMTPReplyParser::Status status = parser.next(&reply);
            if (status == SMTPReplyParser::Status::NeedMore)
                break;
            if (status == SMTPReplyParser::Status::Bad)
                return replies << QStringLiteral("bad");
            replies << QString::number(reply.code) + QLatin1Char('|') + reply.lines.join(QLatin1Char('|'));
        }
    }
    return replies;
}

} // namespace

TEST(SMTPReplyParser, Replies_AreReadWholeHoweverTheBytesArrive)
{
    struct Case
    {
        const char *name;
        QList<QByteArray> chunks;
        QStringList replies;
    };
    // Some cases pin down behaviour that is not obvious: a 150 code is refused while 220 through
    // 554 pass, and bare LF counts as a line end. Blank lines are skipped, a trailing hyphen keeps
    // a reply open, and one reply may not mix codes.
    const Case cases[] = {
        { "one line", { "220 mail.example ESMTP\r\n" }, { "220|mail.example ESMTP" } },
        { "a line in two reads", { "220 mail.ex", "ample\r\n" }, { "220|mail.example" } },
        { "CR and LF in two reads", { "250 OK\r", "\n" }, { "250|OK" } },
        { "a character split across reads",
          { "250 gr\xc3",
            "\xbc\xc3\x9f"
            "e\r\n" },
          { "250|grüße" } },
        { "multi-line",
          { "250-mail.example\r\n250-AUTH PLAIN LOGIN\r\n250 8BITMIME\r\n" },
          { "250|mail.example|AUTH PLAIN LOGIN|8BITMIME" } },
        { "multi-line not yet closed", { "250-mail.example\r\n250-STARTTLS\r\n" }, {} },
        { "two replies in one read", { "250 OK\r\n354 go ahead\r\n" }, { "250|OK", "354|go ahead" } },
        { "bare line feeds", { "220 hi\n250 OK\n" }, { "220|hi", "250|OK" } },
        { "a code without text", { "250\r\n" }, { "250|" } },
        { "blank lines are skipped", { "\r\n  \r\n221 bye\r\n" }, { "221|bye" } },
        { "no code", { "hello\r\n" }, { "bad" } },
        { "a code out of range", { "150 what\r\n" }, { "bad" } },
        { "a bad separator", { "250_OK\r\n" }, { "bad" } },
        { "codes differ within a reply", { "250-a\r\n251 b\r\n" }, { "bad" } },
        { "a line without end that never stops", { QByteArray(SMTPReplyParser::kMaxLineBytes + 1, 'x') }, { "bad" } },
        { "a reply too long", { QByteArray("250-x\r\n").repeated(SMTPReplyParser::kMaxReplyLines + 1) }, { "bad" } },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(repliesOf(test.chunks), test.replies);
    }
}

TEST(SMTPReplyParser, ByteByByte_GivesTheSameRepliesAsOneRead)
{
    const QByteArray bytes = "220-first\r\n220 second\r\n250-EHLO\r\n250 SIZE 100\r\n535 5.7.8 no\r\n";
    QList<QByteArray> single;
    for (const char c : bytes)
        single << QByteArray(1, c);
    EXPECT_EQ(repliesOf(single), repliesOf({ bytes }));
    EXPECT_EQ(repliesOf({ bytes }).size(), 3);
}

TEST(SMTPReplyParser, ReceivedLinesAndReset_ServeTheLogAndTLS)
{
    SMTPReplyParser parser;
    parser.append("250-a\r\n250 b\r\n");
    SMTPReply reply;
    ASSERT_EQ(parser.next(&reply), SMTPReplyParser::Status::Reply);
    // takeReceivedLines gives the raw lines with code and separator, for the log, and empties the
    // list, so a second call returns nothing.
    EXPECT_EQ(parser.takeReceivedLines(), (QStringList { "250-a", "250 b" }));
    EXPECT_TRUE(parser.takeReceivedLines().isEmpty());
    EXPECT_FALSE(reply.isFailure());

    parser.append("garbage\r\n");
    ASSERT_EQ(parser.next(&reply), SMTPReplyParser::Status::Bad);
    EXPECT_FALSE(parser.errorString().isEmpty());
    // After Bad, reset clears the buffered bytes and the error, so the parser can be used again,
    // for example on a new connection after TLS.
    parser.reset();
    parser.append("554 no\r\n");
    ASSERT_EQ(parser.next(&reply), SMTPReplyParser::Status::Reply);
    EXPECT_TRUE(reply.isFailure());
    // text() gives the reply's text without the code.
    EXPECT_EQ(reply.text(), "no");
}
