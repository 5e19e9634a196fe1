/*
 * Tests for HTTPMessage's request-head parser, its response serialisation and the number, hex,
 * digest and base64 helpers. Each parser test starts from HTTPMessage::emptyRequest() and feeds it
 * with appendData, then checks whether each append was accepted and whether the head is complete.
 * The table test feeds one line at a time through feedLines, while the field test feeds the whole
 * message in one call.
 */
#include "HTTP/Core/HTTPHelpers.h"
#include "HTTP/Core/HTTPMessage.h"

#include "HTTP/HTTPTestSupport.h"

#include <gtest/gtest.h>

namespace {

// One row of the parser table: the raw bytes and the two outcomes expected after they are fed to a
// fresh request.
struct HeadCase
{
    const char *name;
    QByteArray bytes;
    bool accepted;  // appendData answers true for every line
    bool complete;  // the head is complete afterwards
};

// Feeds the bytes line by line, as the connection does.
bool feedLines(HTTPMessage &message, const QByteArray &bytes)
{
    // Cuts just after each CRLF, so "\r\nGET / HTTP/1.1\r\n\r\n" goes in as "\r\n", "GET /
    // HTTP/1.1\r\n" and "\r\n"; it stops at the first line appendData refuses.
    qsizetype start = 0;
    while (start < bytes.size()) {
        qsizetype end = bytes.indexOf("\r\n", start);
        // Bytes with no further CRLF are sent as one last piece, so the bare-LF case reaches the
        // parser as a single append.
        end = end < 0 ? bytes.size() : end + 2;
        if (!message.appendData(bytes.mid(start, end - start)))
            return false;
        start = end;
    }
    return true;
}

} // namespace

TEST(HTTPMessageParser, TableOfHeads)
{
    // The NUL row gives its length (16 + 8 + 2 = 26) because the embedded zero would otherwise end
    // the literal at "a".
    const HeadCase cases[] = {
        {"simple GET", "GET /a HTTP/1.1\r\nHost: x\r\n\r\n", true, true},
        {"HTTP/1.0 without fields", "GET / HTTP/1.0\r\n\r\n", true, true},
        {"absolute target", "GET http://x/y?q=1 HTTP/1.1\r\n\r\n", true, true},
        {"empty lines before the request line", "\r\nGET / HTTP/1.1\r\n\r\n", true, true},
        {"field without value", "GET / HTTP/1.1\r\nX-Empty:\r\n\r\n", true, true},
        {"incomplete head", "GET / HTTP/1.1\r\nHost: x\r\n", true, false},
        {"unknown version is parsed (the connection answers 505)", "GET / HTTP/2.0\r\n\r\n", true, true},
        {"two spaces in the request line", "GET  / HTTP/1.1\r\n\r\n", false, false},
        {"missing version", "GET /\r\n\r\n", false, false},
        {"lower-case protocol", "GET / http/1.1\r\n\r\n", false, false},
        {"space in the target", "GET /a b HTTP/1.1\r\n\r\n", false, false},
        {"control byte in the target", "GET /a\x01 HTTP/1.1\r\n\r\n", false, false},
        {"method with a slash", "G/ET / HTTP/1.1\r\n\r\n", false, false},
        {"bare LF ends a line", "GET / HTTP/1.1\nHost: x\n\n", false, false},
        {"CR inside a line", "GET / HTTP/1.1\r\nHost: a\rb\r\n\r\n", false, false},
        {"folded continuation line", "GET / HTTP/1.1\r\nX-A: 1\r\n 2\r\n\r\n", false, false},
        {"space before the colon", "GET / HTTP/1.1\r\nContent-Length : 5\r\n\r\n", false, false},
        {"field without colon", "GET / HTTP/1.1\r\nHost\r\n\r\n", false, false},
        {"NUL in a value", QByteArray("GET / HTTP/1.1\r\nX: a\0b\r\n\r\n", 26), false, false},
    };
    for (const HeadCase &c : cases) {
        // A new message per row keeps state from one case out of the next.
        HTTPMessage message = HTTPMessage::emptyRequest();
        EXPECT_EQ(feedLines(message, c.bytes), c.accepted) << c.name;
        EXPECT_EQ(message.isHeaderComplete(), c.complete) << c.name;
    }
}

TEST(HTTPMessageParser, FieldsCompareWithoutCaseAndKeepEveryValue)
{
    HTTPMessage message = HTTPMessage::emptyRequest();
    // Head and body arrive in one append; the bytes after the blank line, "abc", become the body.
    ASSERT_TRUE(message.appendData("POST /x?y=1 HTTP/1.1\r\nContent-Length:  5 \r\ncontent-length: 6\r\n\r\nabc"));
    EXPECT_EQ(message.method(), QByteArray("POST"));
    EXPECT_EQ(message.requestTarget(), QByteArray("/x?y=1"));
    EXPECT_EQ(message.url().path(), QStringLiteral("/x"));
    // With two Content-Length fields, headerField gives the first, with the spaces around "5"
    // dropped.
    EXPECT_EQ(message.headerField("CONTENT-LENGTH"), QByteArray("5"));
    EXPECT_EQ(message.headerFieldValues("Content-Length"), (QList<QByteArray>{"5", "6"}));
    EXPECT_EQ(message.body(), QByteArray("abc"));
}

TEST(HTTPMessageParser, HeadPastItsLimit_IsRefused)
{
    HTTPMessage message = HTTPMessage::emptyRequest();
    ASSERT_TRUE(message.appendData("GET / HTTP/1.1\r\n"));
    // Each line is 8005 bytes, so ten of them come to about 80 KB; the loop ends at the first
    // refusal, and the test only needs some limit below that.
    const QByteArray field = "X: " + QByteArray(8000, 'a') + "\r\n";
    bool accepted = true;
    for (int i = 0; i < 10 && accepted; ++i)
        accepted = message.appendData(field);
    EXPECT_FALSE(accepted);
}

TEST(HTTPMessageResponse, SerialisesStatusLineAndFields)
{
    HTTPMessage response = HTTPMessage::response(404);
    // Setting a name that differs only in case replaces the earlier field, and the name last given
    // is the one written out.
    response.setHeaderField("Content-Length", "0");
    response.setHeaderField("content-length", "1");
    EXPECT_EQ(response.messageData(), QByteArray("HTTP/1.1 404 Not Found\r\ncontent-length: 1\r\n\r\n"));
    EXPECT_EQ(response.headerField("CONTENT-length"), QByteArray("1"));
}

TEST(HTTPHelpers, NumbersDigestsAndBase64)
{
    quint64 value = 1;
    EXPECT_FALSE(HTTPNumber::parseUInt64(QString(), &value));
    // A failed parse still writes 0 to the output, replacing the 1 set above.
    EXPECT_EQ(value, 0u);
    EXPECT_FALSE(HTTPNumber::parseUInt64(QStringLiteral(""), &value));
    EXPECT_TRUE(HTTPNumber::parseUInt64(QStringLiteral("42"), &value));
    EXPECT_EQ(value, 42u);
    // Twenty-one digits exceed the quint64 maximum of 18446744073709551615.
    EXPECT_FALSE(HTTPNumber::parseUInt64(QStringLiteral("123456789012345678901"), &value));
    EXPECT_FALSE(HTTPNumber::parseUInt64(QStringLiteral("-1"), &value));

    // parseDigitsOnly takes ASCII digits alone: signs, spaces, a hex prefix, exponents, empty text
    // and the 20-digit overflow all fail.
    const struct { const char *text; bool ok; quint64 value; } digits[] = {
        {"0", true, 0}, {"17", true, 17}, {"+5", false, 0}, {" 5", false, 0}, {"5 ", false, 0},
        {"0x5", false, 0}, {"", false, 0}, {"99999999999999999999", false, 0}, {"1e3", false, 0},
    };
    for (const auto &d : digits) {
        EXPECT_EQ(HTTPNumber::parseDigitsOnly(d.text, &value), d.ok) << d.text;
        if (d.ok) {
            EXPECT_EQ(value, d.value) << d.text;
        }
    }

    // The length 2 keeps the leading zero byte, which hexes to "00".
    EXPECT_EQ(HTTPData::hexStringValue(QByteArray("\x00\xab", 2)), QByteArray("00ab"));
    // The expected hex string is the standard MD5 of empty input.
    EXPECT_EQ(HTTPData::hexStringValue(HTTPData::md5Digest("")), QByteArray("d41d8cd98f00b204e9800998ecf8427e"));
    EXPECT_EQ(HTTPData::base64Encoded("abc"), QByteArray("YWJj"));
    EXPECT_EQ(HTTPData::base64Encoded("ab"), QByteArray("YWI="));
    EXPECT_EQ(HTTPData::base64Decoded("YWI="), QByteArray("ab"));
    // Decoding skips the newline inside the text.
    EXPECT_EQ(HTTPData::base64Decoded("YW\nJj"), QByteArray("abc"));
    // Input without its padding decodes to an empty array.
    EXPECT_EQ(HTTPData::base64Decoded("YWI"), QByteArray());
}
