/*
 * Checks the Base64 helpers against fixed vectors: encoding and decoding round trips, wrapping at
 * 72 characters with CRLF, lenient decoding that skips foreign characters and stops at padding,
 * and the web-safe alphabet, which swaps the two last characters but keeps the padding.
 */
#include "Mail/SMTP/Base64Additions.h"

#include <QList>

#include <gtest/gtest.h>

using namespace Base64Additions;

TEST(Base64Additions, Encode_FollowsTheStandardAlphabetAndPadding)
{
    struct Case
    {
        QByteArray data;
        QByteArray encoded;
    };
    // The cases cover each padding length and a NUL-bearing input whose length is given so the
    // QByteArray keeps its zero bytes.
    const Case cases[] = {
        { "", "" },
        { "f", "Zg==" },
        { "fo", "Zm8=" },
        { "foo", "Zm9v" },
        { "foob", "Zm9vYg==" },
        { QByteArray("\0user\0secret", 12), "AHMyIYPRs7KhncL7" },
        { "\xfb\xff\xbf", "+/+/" },
    };
    for (const Case &test : cases) {
        EXPECT_EQ(encodeBase64ForData(test.data), test.encoded);
        EXPECT_EQ(decodeBase64ForString(test.encoded), test.data);
    }
}

TEST(Base64Additions, Wrapped_BreaksAfterEvery72CharactersAlsoAfterAFullLastLine)
{
    struct Case
    {
        qsizetype bytes;
        QList<qsizetype> lineLengths; // a line ending in CRLF is marked by a negative length
    };
    const Case cases[] = {
        { 0, {} },       { 53, { -72 } }, // 72 characters with padding: a full line too
        { 54, { -72 } }, { 57, { -72, 4 } }, { 108, { -72, -72 } }, { 110, { -72, -72, 4 } },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.bytes);
        const QByteArray data(test.bytes, 'a');
        const QByteArray wrapped = encodeWrappedBase64ForData(data);
        // Four characters per started group of three bytes, plus two bytes of CRLF after each full
        // 72-character line; for 57 bytes that is 76 characters, so 72 + 2 + 4 = 78 bytes.
        const qsizetype length = 4 * ((test.bytes + 2) / 3);
        EXPECT_EQ(wrapped.size(), (length % 72) + 74 * (length / 72));
        QList<qsizetype> lines;
        qsizetype start = 0;
        while (start < wrapped.size()) {
            const qsizetype end = wrapped.indexOf("\r\n", start);
            // A line followed by CRLF is kept as its negated length and a last line without one as
            // its positive length, so { -72, 4 } reads as a full line and then four characters.
            lines << (end < 0 ? wrapped.size() - start : -(end - start));
            start = end < 0 ? wrapped.size() : end + 2;
        }
        EXPECT_EQ(lines, test.lineLengths);
        EXPECT_EQ(decodeBase64ForString(wrapped), data);
    }
}

TEST(Base64Additions, Decode_SkipsWhatIsNotBase64AndStopsAtPadding)
{
    EXPECT_EQ(decodeBase64ForString("Zm9v\r\n YmFy\t"), "foobar");
    EXPECT_EQ(decodeBase64ForString("Zm9v*YmFy!"), "foobar");
    // Decoding ends at the first padding, so the "Zm9v" after it is dropped.
    EXPECT_EQ(decodeBase64ForString("Zg==Zm9v"), "f");
    EXPECT_EQ(decodeBase64ForString("Zm9vY"), "foo"); // a single last character gives nothing
    EXPECT_EQ(decodeBase64ForString(""), "");
}

TEST(Base64Additions, WebSafe_UsesHyphenAndUnderscore)
{
    const QByteArray data("\xfb\xff\xbf", 3);
    EXPECT_EQ(encodeWebSafeBase64ForData(data), "-_-_");
    EXPECT_EQ(decodeWebSafeBase64ForString("-_-_"), data);
    EXPECT_EQ(encodeWebSafeBase64ForData("f"), "Zg==");
}
