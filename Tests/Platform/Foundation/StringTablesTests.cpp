/*
 * Tests string lookup in tables read from a test data folder. A StringTables object is built from
 * a root and a list of preferred languages. It resolves a key in a named table, or in a default
 * table when none is given. It falls back from the user's language to English and then to the key
 * itself.
 */
#include "Platform/Foundation/StringTables.h"
#include "TestData.h"

#include <gtest/gtest.h>

namespace {
const QString kRoot = testDataPath(QStringLiteral("Platform/Foundation/data/Strings"));
const QString kInternal = QStringLiteral("Internal");
} // namespace

TEST(StringTables, Lookup_PrefersTheUsersLanguageThenEnglishThenTheKey)
{
    StringTables german(kRoot, {QStringLiteral("de-DE")});
    EXPECT_EQ(german.localizedString(QStringLiteral("Invoice"), kInternal), QStringLiteral("Rechnung"));
    EXPECT_EQ(german.localizedString(QStringLiteral("Only English"), kInternal), QStringLiteral("Only English!"));
    EXPECT_EQ(german.localizedString(QStringLiteral("Missing"), kInternal), QStringLiteral("Missing"));
    EXPECT_EQ(german.localizedString(QStringLiteral("Broken"), kInternal), QStringLiteral("Broken"));
    // With no table named, the same key gives a different text than in the Internal table, so a
    // separate default table is read.
    EXPECT_EQ(german.localizedString(QStringLiteral("Invoice")), QStringLiteral("Faktura"));
    // An unknown table name leaves only the last fallback, the key.
    EXPECT_EQ(german.localizedString(QStringLiteral("Invoice"), QStringLiteral("NoSuchTable")), QStringLiteral("Invoice"));

    // A regional variant takes its own entry over the plain German one.
    StringTables swiss(kRoot, {QStringLiteral("de-CH")});
    EXPECT_EQ(swiss.localizedString(QStringLiteral("Invoice"), kInternal), QStringLiteral("Rechnung (CH)"));
    StringTables english(kRoot, {QStringLiteral("en-US")});
    EXPECT_EQ(english.localizedString(QStringLiteral("Invoice"), kInternal), QStringLiteral("Invoice (en)"));
}

TEST(StringTables, LocalizedAppString_ReplacesEveryAppName)
{
    EXPECT_EQ(localizedAppString(QStringLiteral("Welcome to $AppName. $AppName keeps your documents.")),
              QStringLiteral("Welcome to Ambrel. Ambrel keeps your documents."));
    EXPECT_EQ(localizedAppString(QStringLiteral("No Name"), QStringLiteral("comment")), QStringLiteral("No Name"));
}
