/*
 * Tests how SMTPAddress splits a recipient list into pieces, parses one piece into a display name
 * and an address, and parses a whole list, reporting the first bad piece as an SMTPMessageError
 * with code kInvalidAddress. Separators inside quotes do not split, escaped quotes stay inside the
 * quoted text, and line breaks, tabs, DEL, spaces in the address and unbalanced angle brackets
 * make a piece invalid.
 */
#include "Mail/SMTP/SMTPAddress.h"
#include "Mail/SMTP/SMTPError.h"

#include <gtest/gtest.h>

TEST(SMTPAddress, Split_AtSemicolonsAndCommasOutsideQuotesAndBrackets)
{
    struct Case
    {
        QString list;
        QStringList pieces;
    };
    // Semicolons and commas both separate; pieces come back trimmed, whitespace-only pieces give
    // nothing, and each piece keeps its quotes and brackets as written.
    const Case cases[] = {
        { "", {} },
        { "a@example.com", { "a@example.com" } },
        { "a@example.com; b@example.com", { "a@example.com", "b@example.com" } },
        { "a@example.com,b@example.com;", { "a@example.com", "b@example.com" } },
        { " ;a@example.com;; ,", { "a@example.com" } }, // empty pieces are left out
        { "\"Doe, Jane\" <jane@example.com>, b@example.com", { "\"Doe, Jane\" <jane@example.com>", "b@example.com" } },
        { "\"A \\\"x; y\\\"\" <a@example.com>", { "\"A \\\"x; y\\\"\" <a@example.com>" } },
    };
    for (const Case &test : cases)
        EXPECT_EQ(SMTPAddress::split(test.list), test.pieces) << test.list.toStdString();
}

TEST(SMTPAddress, Parse_ReadsMailboxesAndRefusesWhatIsNoAddress)
{
    struct Case
    {
        QString piece;
        bool valid;
        QString displayName;
        QString address;
    };
    // A quoted display name comes back without its quotes, an unquoted one may go beyond ASCII,
    // and a piece carrying CRLF and a further header is refused.
    const Case cases[] = {
        { "jane@example.com", true, "", "jane@example.com" },
        { "<jane@example.com>", true, "", "jane@example.com" },
        { "Jane Doe <jane@example.com>", true, "Jane Doe", "jane@example.com" },
        { "\"Doe, Jane\" <jane@example.com>", true, "Doe, Jane", "jane@example.com" },
        { "Jürgen Müller <j@example.de>", true, "Jürgen Müller", "j@example.de" },
        { "", false, "", "" },
        { "<>", false, "", "" },
        { "jane@example.com\r\nBcc: x@example.com", false, "", "" },
        { "jane@exa\tmple.com", false, "", "" },
        { "jane@example.com\x7f", false, "", "" },
        { "jane doe@example.com", false, "", "" },
        { "Jane <jane@example.com", false, "", "" },
        { "Jane jane@example.com>", false, "", "" },
        { "<jane@example.com> trailing", false, "", "" },
    };
    for (const Case &test : cases) {
        SCOPED_TRACE(test.piece.toStdString());
        SMTPAddress address;
        // ASSERT stops the test at the first piece whose validity differs, before its fields are
        // compared.
        ASSERT_EQ(SMTPAddress::parse(test.piece, &address), test.valid);
        if (test.valid) {
            EXPECT_EQ(address.displayName, test.displayName);
            EXPECT_EQ(address.address, test.address);
        }
    }
}

TEST(SMTPAddress, ParseList_NamesThePieceThatIsNoAddress)
{
    QList<SMTPAddress> addresses;
    Error error;
    ASSERT_TRUE(SMTPAddress::parseList("a@example.com; B <b@example.com>", &addresses, &error));
    ASSERT_EQ(addresses.size(), 2);
    EXPECT_EQ(addresses[1].address, "b@example.com");

    // The second piece holds a line break, so the whole list fails and the description quotes that
    // piece; the two addresses from the call above are still in the list afterwards.
    EXPECT_FALSE(SMTPAddress::parseList("a@example.com; b@exa\nmple.com", &addresses, &error));
    EXPECT_EQ(error.domain(), "SMTPMessageError");
    EXPECT_EQ(error.code(), SMTPError::kInvalidAddress);
    EXPECT_TRUE(error.localizedDescription().contains("b@exa"));
    EXPECT_EQ(addresses.size(), 2); // unchanged
}
