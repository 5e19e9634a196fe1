#include "Model/Identity/Hashids.h"

#include <QSet>

#include <gtest/gtest.h>

#include <limits>

TEST(Hashids, DefaultSettings_GiveTheWorkingTablesOfTheEmptySalt)
{
    const std::optional<Hashids> hashids = Hashids::create();
    ASSERT_TRUE(hashids);
    EXPECT_EQ(hashids->separators(), QByteArray("cfhistuCFHISTU"));
    EXPECT_EQ(hashids->guards(), QByteArray("abde"));
    EXPECT_EQ(hashids->alphabet(), QByteArray("gjklmnopqrvwxyzABDEGJKLMNOPQRVWXYZ1234567890"));
}

TEST(Hashids, KnownNumbers_EncodeAsPublished)
{
    const std::optional<Hashids> plain = Hashids::create();
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->encode({ 12345, 67890, 0 }), QByteArray("GMXNSRJDHV"));

    // With a salt both tables are shuffled, which the empty salt never exercises.
    const std::optional<Hashids> salted = Hashids::create("this is my salt");
    ASSERT_TRUE(salted);
    EXPECT_EQ(salted->encode({ 12345 }), QByteArray("NkK9"));
    EXPECT_EQ(salted->encode({ 1, 2, 3 }), QByteArray("laHquq"));

    // Longer lists: the digits of the first numbers after each lottery character are worked out once
    // when the encoder is set up, later ones for each text. Texts as the plain algorithm gives them.
    const std::optional<Hashids> ownAlphabet
        = Hashids::create("pepper", "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ-_");
    ASSERT_TRUE(ownAlphabet);
    const QList<quint64> seven { 1, 2, 3, 4, 5, 6, 7 };
    const QList<quint64> five { 12345, 0, 99999999999ULL, 44, 7 };
    EXPECT_EQ(plain->encode(seven), QByteArray("R6frhPimsPtVuR"));
    EXPECT_EQ(salted->encode(seven), QByteArray("EmHvu2h9t3czIx"));
    EXPECT_EQ(plain->encode(five), QByteArray("pkoWTNcBlpxpEot2NhN"));
    EXPECT_EQ(salted->encode(five), QByteArray("j7kailUjY4k4e9H8zuq"));
    EXPECT_EQ(ownAlphabet->encode(five), QByteArray("-1Q9HzF-XMPMVjCy_0e"));
}

TEST(Hashids, EdgeNumbers)
{
    const std::optional<Hashids> hashids = Hashids::create();
    ASSERT_TRUE(hashids);
    EXPECT_TRUE(hashids->encode({}).isEmpty());
    // Zero is one digit; the largest number takes twelve digits of the 44-character alphabet.
    EXPECT_EQ(hashids->encode({ 0 }).size(), 2);
    const QByteArray largest = hashids->encode({ std::numeric_limits<quint64>::max() });
    EXPECT_EQ(largest.size(), 13);
    for (char c : largest)
        EXPECT_TRUE(hashids->alphabet().contains(c)) << c;
}

TEST(Hashids, DifferentNumbers_GiveDifferentTexts)
{
    const std::optional<Hashids> hashids = Hashids::create();
    ASSERT_TRUE(hashids);
    QSet<QByteArray> texts;
    int count = 0;
    for (quint64 a = 0; a < 24; ++a) {
        for (quint64 b = 0; b < 24; ++b) {
            for (quint64 c = 0; c < 24; ++c, ++count)
                texts.insert(hashids->encode({ a * 99991, b * 4099, c }));
        }
    }
    EXPECT_EQ(texts.size(), count);
}

TEST(Hashids, UnusableAlphabets_AreRefused)
{
    const struct
    {
        const char *alphabet;
        bool usable;
    } cases[] = {
        { "abcdefghijklmnop", true }, // exactly 16 distinct characters
        { "abcdefghijklmnoabcde", false }, // 20 characters, 15 distinct
        { "abcdefghijklmnop qrstuv", false }, // a space
        { "", false },
    };
    for (const auto &c : cases) {
        Error error;
        const std::optional<Hashids> hashids = Hashids::create(QByteArray(), c.alphabet, &error);
        EXPECT_EQ(hashids.has_value(), c.usable) << c.alphabet;
        EXPECT_EQ(error.isNull(), c.usable) << c.alphabet;
        if (hashids) {
            EXPECT_FALSE(hashids->encode({ 7, 8 }).isEmpty());
        }
    }
}
