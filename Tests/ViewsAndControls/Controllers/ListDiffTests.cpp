/*
 * Checks that ListDiff::steps gives edit steps which ListDiff::applied can replay on the old list
 * to rebuild the new one. It also checks that the number of steps stays within a bound set for
 * each case. Each character becomes its own one-letter record, so strings with repeated letters
 * test how equal records are matched.
 */
#include "ViewsAndControls/Controllers/ListDiff.h"

#include <gtest/gtest.h>

namespace {

// Turns each character into its own string entry, so "abc" gives three entries and "" gives an
// empty list.
QVariantList letters(const QString &text)
{
    QVariantList list;
    for (const QChar c : text)
        list.append(QString(c));
    return list;
}

} // namespace

TEST(ListDiff, StepsReplayedOnTheOldList_GiveTheNewOne)
{
    const struct {
        const char *before;
        const char *after;
        qsizetype steps;
    } cases[] = {
        {"", "abc", 3}, {"abc", "", 3}, {"abc", "abc", 0}, {"abcd", "acbd", 1}, {"abcd", "dabc", 1},
        {"abcd", "bcda", 3}, {"abc", "xaybzc", 3}, {"abcdef", "fedcba", 5}, {"abcd", "dxb", 4},
        // Equal records are told apart by their place among their equals.
        {"aab", "ab", 1}, {"ab", "aab", 1}, {"aa", "", 2}, {"", "aa", 2}, {"abab", "bbaa", 2}, {"aba", "aab", 1},
    };
    for (const auto &c : cases) {
        const QVariantList before = letters(QString::fromLatin1(c.before));
        const QVariantList after = letters(QString::fromLatin1(c.after));
        const QList<ListDiff::Step> steps = ListDiff::steps(before, after);
        EXPECT_EQ(ListDiff::applied(before, steps), after) << c.before << " → " << c.after;
        // The count is an upper bound, not an exact figure; for example, "abcd" to "acbd" may take
        // one step at most, which is a single move.
        EXPECT_LE(steps.size(), c.steps) << c.before << " → " << c.after;
    }
}

TEST(ListDiff, MoveStep_CountsItsTargetAfterTheEntryLeft)
{
    // If "a" is moved on its own, taking it from index 0 leaves "bcd". Putting it at index 2 of
    // that shorter list gives "bcad", and the replay below must reproduce exactly that.
    const QList<ListDiff::Step> steps = ListDiff::steps(letters(QStringLiteral("abcd")), letters(QStringLiteral("bcad")));
    ASSERT_FALSE(steps.isEmpty());
    EXPECT_EQ(ListDiff::applied(letters(QStringLiteral("abcd")), steps), letters(QStringLiteral("bcad")));
}
