#include "HTTP/API/INHTTPKeptAnswers.h"

#include <gtest/gtest.h>

namespace {

INHTTPKeptAnswers::Answer answerOf(qsizetype bytes)
{
    return { QByteArray(bytes, 'x'), { { "Content-Type", "application/json" } } };
}

} // namespace

TEST(INHTTPKeptAnswers, AnAnswer_IsServedOnlyAtTheChangeCountItWasMadeAt)
{
    INHTTPKeptAnswers kept;
    kept.keep("/clients.json", answerOf(10), 7);
    ASSERT_TRUE(kept.find("/clients.json", 7));
    EXPECT_EQ(kept.find("/clients.json", 7)->body.size(), 10);
    EXPECT_EQ(kept.find("/clients.json", 7)->headers.first().first, "Content-Type");
    EXPECT_FALSE(kept.find("/clients.json", 8));
    EXPECT_FALSE(kept.find("/items.json", 7));

    // An answer of a newer count lets every older one go.
    kept.keep("/items.json", answerOf(5), 8);
    EXPECT_FALSE(kept.find("/clients.json", 7));
    EXPECT_FALSE(kept.find("/clients.json", 8));
    EXPECT_EQ(kept.count(), 1);
    EXPECT_EQ(kept.bytes(), 5);
}

TEST(INHTTPKeptAnswers, BoundsInNumberAndBytes_AreNeverPassed)
{
    // Four answers at most, 400 bytes at most: answers over 100 bytes are never kept.
    INHTTPKeptAnswers kept(4, 400);
    kept.keep("/big.pdf", answerOf(101), 1);
    EXPECT_FALSE(kept.find("/big.pdf", 1));
    EXPECT_EQ(kept.bytes(), 0);

    for (int i = 0; i < 4; ++i)
        kept.keep("/a" + QByteArray::number(i), answerOf(100), 1);
    EXPECT_EQ(kept.count(), 4);
    EXPECT_EQ(kept.bytes(), 400);

    // Keeping the same target again replaces it and counts its bytes once.
    kept.keep("/a0", answerOf(50), 1);
    EXPECT_EQ(kept.count(), 4);
    EXPECT_EQ(kept.bytes(), 350);
    EXPECT_EQ(kept.find("/a0", 1)->body.size(), 50);

    // One more byte than the bound allows starts over.
    kept.keep("/b", answerOf(51), 1);
    EXPECT_EQ(kept.count(), 1);
    EXPECT_EQ(kept.bytes(), 51);

    for (int i = 0; i < 3; ++i)
        kept.keep("/c" + QByteArray::number(i), answerOf(1), 1);
    EXPECT_EQ(kept.count(), 4);
    // A fifth target passes the bound in number.
    kept.keep("/d", answerOf(1), 1);
    EXPECT_EQ(kept.count(), 1);
    EXPECT_TRUE(kept.find("/d", 1));
}
