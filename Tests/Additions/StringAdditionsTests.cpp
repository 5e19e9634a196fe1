/*
 * Checks string helpers for URL encoding, truncation with dots, making a path component, and
 * finding a free file name in a directory.
 */
#include "Additions/StringAdditions.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace StringAdditions;

TEST(StringAdditions, UrlEncoded_EscapesQueryCharacters)
{
    // Characters with a meaning in a query are escaped, while slash, colon and at-sign stay.
    // Non-ASCII letters become their UTF-8 bytes in percent form.
    EXPECT_EQ(urlEncoded(QStringLiteral("a b?c=d&e+f#g")), QStringLiteral("a%20b%3Fc%3Dd%26e%2Bf%23g"));
    EXPECT_EQ(urlEncoded(QStringLiteral("Müller/x:y@z")), QStringLiteral("M%C3%BCller/x:y@z"));
    EXPECT_EQ(urlEncoded(QStringLiteral("100%")), QStringLiteral("100%25"));
    EXPECT_EQ(urlEncoded(QStringLiteral("a-b_c.d~e")), QStringLiteral("a-b_c.d~e"));
}

TEST(StringAdditions, Truncation_AddsDotsOnlyWhenCharactersWereDropped)
{
    struct Case {
        QString text;
        qsizetype length;
        QString expected;
    };
    const QString accented = QStringLiteral("Cafe\u0301s"); // e + combining acute
    const QString emoji = QStringLiteral("ab\U0001F600cd");
    // The length is a cut point, not a limit on the result: Rechnung cut at 5 keeps 5 characters
    // and then adds three dots. Text no longer than the cut gets no dots.
    const Case cases[] = {
        {QStringLiteral("Rechnung"), 5, QStringLiteral("Rechn...")},
        {QStringLiteral("abc"), 5, QStringLiteral("abc")},
        {QStringLiteral("abc"), 3, QStringLiteral("abc")},
        {QStringLiteral("abc"), 0, QStringLiteral("...")},
        {accented, 4, QStringLiteral("Cafe\u0301...")},             // the accent stays with its letter
        {emoji, 3, QStringLiteral("ab\U0001F600...")},            // a surrogate pair is never split
        {QStringLiteral("Cafe\u0301"), 4, QStringLiteral("Cafe\u0301")}, // widened to the end: nothing dropped
    };
    for (const Case &c : cases)
        EXPECT_EQ(stringByTruncatingAt(c.text, c.length), c.expected) << c.text.toStdString() << " at " << c.length;
}

TEST(StringAdditions, NormalizingPath)
{
    // Spaces, slash, question mark, star and hash become underscores, even at the ends, while a
    // tab and a newline at the ends are dropped.
    EXPECT_EQ(stringByNormalizingPath(QStringLiteral(" Invoice 12/2026?*#x ")), QStringLiteral("_Invoice_12_2026___x_"));
    EXPECT_EQ(stringByNormalizingPath(QStringLiteral("\tName\n")), QStringLiteral("Name"));
}

TEST(StringAdditions, AlternatePath_FindsTheFirstFreeName)
{
    QTemporaryDir dir;
    const auto touch = [&](const QString &name) {
        QFile file(dir.filePath(name));
        // An ASSERT inside this lambda only leaves the lambda, so the test goes on after a failed
        // create.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    };
    EXPECT_EQ(alternatePathIfFileExists(dir.filePath("Invoice.pdf")), dir.filePath("Invoice.pdf"));
    touch(QStringLiteral("Invoice.pdf"));
    touch(QStringLiteral("Invoice(1).pdf"));
    EXPECT_EQ(alternatePathIfFileExists(dir.filePath("Invoice.pdf")), dir.filePath("Invoice(2).pdf"));
    touch(QStringLiteral("Folder"));
    EXPECT_EQ(alternatePathIfFileExists(dir.filePath("Folder")), dir.filePath("Folder(1)"));
    touch(QStringLiteral("archive.tar.gz"));
    // The number goes before the last suffix only, and a leading dot does not start a suffix.
    EXPECT_EQ(alternatePathIfFileExists(dir.filePath("archive.tar.gz")), dir.filePath("archive.tar(1).gz"));
    touch(QStringLiteral(".hidden"));
    EXPECT_EQ(alternatePathIfFileExists(dir.filePath(".hidden")), dir.filePath(".hidden(1)"));
}
