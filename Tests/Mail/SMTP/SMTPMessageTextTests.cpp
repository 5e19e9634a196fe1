/*
 * Checks the pure text-building side of SMTP without a network: SMTPMessageText turns an
 * SMTPMessageContent into the DATA text, validates it and makes it transparent, and
 * SMTPHeaderEncoding quotes or encodes header values. Most tests start from invoiceMessage and
 * change one field. Full-text comparisons pin down header order, the MIME boundary and the closing
 * end-of-data line.
 */
#include "Mail/SMTP/SMTPError.h"
#include "Mail/SMTP/SMTPHeaderEncoding.h"
#include "Mail/SMTP/SMTPMessageText.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace {

// Fixed date and message ID make the built text fully predictable; the part headers are already
// folded with CRLF and a tab.
SMTPMessageContent invoiceMessage()
{
    SMTPMessageContent content;
    // QTimeZone(3600) is a fixed offset of one hour east of UTC, written as +0100 in the Date
    // header.
    content.date = QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3), QTimeZone(3600));
    content.messageID = "0123456789abcdef@mail.example.com";
    content.fromName = "Acme Ltd";
    content.fromEmail = "office@acme.example";
    content.to = { { "", "jane@example.com" }, { "Doe, John", "john@example.com" } };
    content.subject = "Invoice 1001";
    content.parts = { { "", "text/plain; charset=UTF-8", "8bit", "Dear Jane,\n.\nthe invoice.\n" },
                      { "inline;\r\n\tfilename=\"Invoice 1001.pdf\"", "application/pdf;\r\n\tname=\"Invoice 1001.pdf\"",
                        "base64", "JVBERi0x" } };
    return content;
}

} // namespace

TEST(SMTPMessageText, Build_GivesTheHeadersThePartsAndTheEndOfData)
{
    // build appends the ".\r\n" end-of-data line itself, unlike the text the server stores; the
    // sender name is quoted even though it needs no encoding.
    const QByteArray expected = "Date: Thu, 05 Mar 2026 09:07:03 +0100\r\n"
                                "Message-ID: <0123456789abcdef@mail.example.com>\r\n"
                                "From: \"Acme Ltd\" <office@acme.example>\r\n"
                                "To: jane@example.com, \"Doe, John\" <john@example.com>\r\n"
                                "Content-Type: multipart/mixed; boundary=SMTPMessage--Separator--Delimiter\r\n"
                                "MIME-Version: 1.0\r\n"
                                "Subject: Invoice 1001\r\n"
                                "\r\n"
                                "--SMTPMessage--Separator--Delimiter\r\n"
                                "Content-Type: text/plain; charset=UTF-8\r\n"
                                "Content-Transfer-Encoding: 8bit\r\n"
                                "\r\n"
                                "Dear Jane,\r\n"
                                "..\r\n" // a lone full stop would end the data
                                "the invoice.\r\n"
                                "\r\n"
                                "--SMTPMessage--Separator--Delimiter\r\n"
                                "Content-Disposition: inline;\r\n"
                                "\tfilename=\"Invoice 1001.pdf\"\r\n"
                                "Content-Type: application/pdf;\r\n"
                                "\tname=\"Invoice 1001.pdf\"\r\n"
                                "Content-Transfer-Encoding: base64\r\n"
                                "\r\n"
                                "JVBERi0x\r\n"
                                "--SMTPMessage--Separator--Delimiter--\r\n"
                                ".\r\n";
    EXPECT_EQ(SMTPMessageText::build(invoiceMessage()), expected);
}

TEST(SMTPMessageText, Build_LeavesOutEmptyRecipientHeadersAndWritesCc)
{
    SMTPMessageContent content = invoiceMessage();
    // With no sender name, From falls back to the bare address.
    content.fromName.clear();
    // An empty To list leaves out the To header rather than writing it empty.
    content.to.clear();
    content.cc = { { "", "cc@example.com" } };
    // With only one part left, the closing boundary must directly follow that part's text and
    // blank line.
    content.parts.removeLast();
    const QByteArray text = SMTPMessageText::build(content);
    EXPECT_TRUE(text.contains("\r\nFrom: office@acme.example\r\n"));
    EXPECT_FALSE(text.contains("\r\nTo:"));
    EXPECT_TRUE(text.contains("\r\nCc: cc@example.com\r\n"));
    EXPECT_TRUE(text.endsWith("the invoice.\r\n\r\n--SMTPMessage--Separator--Delimiter--\r\n.\r\n"));
}

TEST(SMTPMessageText, Build_ChoosesAnotherBoundaryWhenAPartHoldsIt)
{
    SMTPMessageContent content = invoiceMessage();
    // The part holds the default closing boundary as a line of its own, so using that boundary
    // would end the multipart early.
    content.parts[0].message = "quoting\n--SMTPMessage--Separator--Delimiter--\nend";
    const QByteArray text = SMTPMessageText::build(content);
    // 9 is the length of "boundary=", so the value runs from there to the end of that header line.
    const qsizetype start = text.indexOf("boundary=") + 9;
    const QByteArray boundary = text.mid(start, text.indexOf("\r\n", start) - start);
    EXPECT_NE(boundary, "SMTPMessage--Separator--Delimiter");
    // Whatever boundary is chosen, it must not occur in the part's text and must close the body
    // just before the end-of-data line.
    EXPECT_FALSE(content.parts[0].message.contains(boundary));
    EXPECT_TRUE(text.contains("--" + boundary + "--\r\n.\r\n"));
}

TEST(SMTPMessageText, Date_IsEnglishWhateverTheLocale)
{
    const QLocale previous;
    // Under a German default locale, localised day and month names would differ from the English
    // ones the Date header needs.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QByteArray value
        = SMTPMessageText::dateValue(QDateTime(QDate(2026, 12, 1), QTime(23, 5, 0), QTimeZone(-5 * 3600 - 1800)));
    // The previous locale is restored before the check, so a failing value does not leave other
    // tests running under German.
    QLocale::setDefault(previous);
    // An offset of -5*3600-1800 seconds, minus five and a half hours, is written as -0530.
    EXPECT_EQ(value, "Tue, 01 Dec 2026 23:05:00 -0530");
}

TEST(SMTPMessageText, Transparent_NormalisesLineEndsAndDoublesLeadingFullStops)
{
    struct Case
    {
        QByteArray text;
        QByteArray sent;
    };
    // Each pair is input and transparent output: every LF, CR or CRLF becomes CRLF, a last line
    // without an end gets CRLF, and every line starting with a full stop gets one more; for
    // example "..x\r\n." turns into "...x\r\n..\r\n". Empty input stays empty.
    const Case cases[] = {
        { "", "" },
        { "a\nb", "a\r\nb\r\n" },
        { "a\rb\r\n", "a\r\nb\r\n" },
        { ".\n", "..\r\n" },
        { "..x\r\n.", "...x\r\n..\r\n" },
        { "a.b\n", "a.b\r\n" },
        { "a\r\r\nb", "a\r\n\r\nb\r\n" },
    };
    for (const Case &test : cases)
        EXPECT_EQ(SMTPMessageText::transparent(test.text), test.sent) << test.text.toStdString();
}

TEST(SMTPMessageText, Validate_RefusesLineBreaksInHeadersAndBadAddresses)
{
    struct Case
    {
        const char *name;
        std::function<void(SMTPMessageContent &)> change;
        // A nonzero code is both the expected error code and the sign that validate must return
        // false.
        int code; // 0: valid
    };
    // Header fields get kInvalidHeader when they hold CR or LF; addresses, and display names
    // inside recipient lists, get kInvalidAddress.
    const Case cases[] = {
        { "the invoice", [](SMTPMessageContent &) {}, 0 },
        { "subject with LF", [](SMTPMessageContent &c) { c.subject = "Invoice\nBcc: x@example.com"; },
          SMTPError::kInvalidHeader },
        { "subject with CR", [](SMTPMessageContent &c) { c.subject = "Invoice\r"; }, SMTPError::kInvalidHeader },
        { "sender name with a line break", [](SMTPMessageContent &c) { c.fromName = "Acme\r\nX: y"; },
          SMTPError::kInvalidHeader },
        { "sender address with a control character",
          [](SMTPMessageContent &c) { c.fromEmail = "office@acme\x01.example"; }, SMTPError::kInvalidAddress },
        { "sender address with a display name", [](SMTPMessageContent &c) { c.fromEmail = "A <a@b.example>"; },
          SMTPError::kInvalidAddress },
        { "recipient name with a line break", [](SMTPMessageContent &c) { c.to[1].displayName = "Doe\nJohn"; },
          SMTPError::kInvalidAddress },
        { "a folded part header",
          [](SMTPMessageContent &c) { c.parts[0].contentType = "text/plain;\r\n charset=UTF-8"; }, 0 },
        { "a part header with a bare line feed",
          [](SMTPMessageContent &c) { c.parts[0].contentType = "text/plain\nX: y"; }, SMTPError::kInvalidHeader },
        { "a part header with CRLF not folded",
          [](SMTPMessageContent &c) { c.parts[1].contentDisposition = "inline\r\nX: y"; }, SMTPError::kInvalidHeader },
        { "a part header ending in CRLF",
          [](SMTPMessageContent &c) { c.parts[1].contentTransferEncoding = "base64\r\n"; }, SMTPError::kInvalidHeader },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.name);
        SMTPMessageContent content = invoiceMessage();
        test.change(content);
        Error error;
        EXPECT_EQ(SMTPMessageText::validate(content, &error), test.code == 0);
        if (test.code != 0) {
            EXPECT_EQ(error.code(), test.code);
        }
    }
}

TEST(SMTPHeaderEncoding, NonASCIIText_BecomesEncodedWordsOfWholeCharacters)
{
    // Plain ASCII stays as it is, and empty input gives empty output.
    EXPECT_EQ(SMTPHeaderEncoding::encodeText("Invoice 1001"), "Invoice 1001");
    EXPECT_EQ(SMTPHeaderEncoding::encodeText("Rechnung für Müller"), "=?UTF-8?B?UmVjaG51bmcgZsO8ciBNw7xsbGVy?=");
    // ASCII text is still encoded when it would otherwise read as an encoded word.
    EXPECT_EQ(SMTPHeaderEncoding::encodeText("=?x?="), "=?UTF-8?B?PT94Pz0=?=");
    EXPECT_EQ(SMTPHeaderEncoding::encodeText(""), "");

    // 30 two-byte characters: 45 bytes fit one word, 15 characters the next; no character is split.
    const QByteArray long_ = SMTPHeaderEncoding::encodeText(QString(30, QChar(0xfc)));
    const QList<QByteArray> words = long_.split('\n');
    ASSERT_EQ(words.size(), 2);
    // Words are joined by CRLF and a space, so splitting at LF leaves the CR on the first word and
    // the space on the second.
    EXPECT_TRUE(words[0].endsWith("?=\r"));
    EXPECT_TRUE(words[1].startsWith(" =?UTF-8?B?"));
    for (const QByteArray &word : words)
        EXPECT_LE(word.trimmed().size(), 75);
    // mid(10) skips "=?UTF-8?B?" and the 13 characters dropped in all are those 10 plus "?=\r",
    // leaving only the base64 text.
    EXPECT_EQ(QByteArray::fromBase64(words[0].mid(10, words[0].size() - 13)), QString(22, QChar(0xfc)).toUtf8());

    // A character outside the basic plane stays whole.
    const QString emoji
        = QString(22, QLatin1Char('a')) + QString::fromUtf8("\xf0\x9f\x98\x80") + QString(30, QLatin1Char('b'));
    const QByteArray encoded = SMTPHeaderEncoding::encodeText(emoji);
    QByteArray decoded;
    for (const QByteArray &word : encoded.split('\n'))
        decoded += QByteArray::fromBase64(word.trimmed().mid(10).chopped(2));
    // Joining the decoded bytes only gives back the input if no word boundary fell inside the
    // 4-byte character.
    EXPECT_EQ(QString::fromUtf8(decoded), emoji);
}

TEST(SMTPHeaderEncoding, MailboxesAndParameters_AreQuotedOrEncoded)
{
    EXPECT_EQ(SMTPHeaderEncoding::formatMailbox({ "", "a@example.com" }), "a@example.com");
    // An ASCII display name is quoted, with a backslash before each quote and backslash.
    EXPECT_EQ(SMTPHeaderEncoding::formatMailbox({ "Say \"Hi\"\\", "a@example.com" }),
              "\"Say \\\"Hi\\\"\\\\\" <a@example.com>");
    // A non-ASCII display name becomes an encoded word without quotes.
    EXPECT_EQ(SMTPHeaderEncoding::formatMailbox({ "Jürgen", "j@example.de" }),
              "=?UTF-8?B?SsO8cmdlbg==?= <j@example.de>");
    // Mailboxes are joined with a comma and a space, each formatted as formatMailbox would.
    EXPECT_EQ(SMTPHeaderEncoding::formatMailboxList({ { "", "a@x" }, { "B", "b@x" } }), "a@x, \"B\" <b@x>");
    EXPECT_EQ(SMTPHeaderEncoding::encodeParameter("filename", "Invoice 1001.pdf"), "filename=\"Invoice 1001.pdf\"");
    EXPECT_EQ(SMTPHeaderEncoding::encodeParameter("filename", "a\"b.pdf"), "filename=\"a\\\"b.pdf\"");
    // A non-ASCII value switches to the starred UTF-8'' form, with each byte outside the plain set
    // percent-encoded, the space as %20.
    EXPECT_EQ(SMTPHeaderEncoding::encodeParameter("filename", "Größe 1.pdf"),
              "filename*=UTF-8''Gr%C3%B6%C3%9Fe%201.pdf");
}
