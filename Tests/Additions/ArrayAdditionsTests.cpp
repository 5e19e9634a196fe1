/*
 * Tests the list helpers in ArrayAdditions. The first helper moves an element so it lands in front
 * of a target index and returns its new index. The second moves an element to a position and
 * appends it when that position is past the end. The third filters with a block that can stop the
 * scan early. Each case runs on a fresh copy of the same four-item list.
 */
#include "Additions/ArrayAdditions.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace ArrayAdditions;

namespace {
QStringList abcd()
{
    return {"a", "b", "c", "d"};
}
} // namespace

TEST(ArrayAdditions, MoveObjectAtIndex_LandsInFrontOfTheTarget)
{
    struct Case {
        qsizetype from, to;
        QStringList expected;
        qsizetype returned;
    };
    const Case cases[] = {
        {1, 3, {"a", "c", "b", "d"}, 2},
        {3, 0, {"d", "a", "b", "c"}, 0},
        {0, 4, {"b", "c", "d", "a"}, 3},
        {2, 2, {"a", "b", "c", "d"}, 2},
        {2, 3, {"a", "b", "c", "d"}, 2}, // in front of its own successor: no change
    };
    for (const Case &c : cases) {
        QStringList list = abcd();
        // The returned value is the element's new index. Moving 1 in front of 3 takes "b" out
        // first, so "c" shifts down and "b" ends at index 2.
        EXPECT_EQ(moveObjectAtIndex(list, c.from, c.to), c.returned) << c.from << "->" << c.to;
        EXPECT_EQ(list, c.expected) << c.from << "->" << c.to;
    }
    QStringList list = abcd();
    // Indexes out of range throw AssertionFailure before anything is moved, so the list is checked
    // below as unchanged.
    EXPECT_THROW(moveObjectAtIndex(list, 1, 6), AssertionFailure);
    EXPECT_THROW(moveObjectAtIndex(list, 4, 0), AssertionFailure);
    EXPECT_EQ(list, abcd());
}

TEST(ArrayAdditions, MoveObjectFromIndex_AppendsPastTheEnd)
{
    struct Case {
        qsizetype from, to;
        QStringList expected;
    };
    const Case cases[] = {
        {1, 3, {"a", "c", "b", "d"}},
        {0, 4, {"b", "c", "d", "a"}},
        {0, 10, {"b", "c", "d", "a"}},
        {3, 1, {"a", "d", "b", "c"}},
        {1, 1, {"a", "b", "c", "d"}},
    };
    for (const Case &c : cases) {
        QStringList list = abcd();
        moveObjectFromIndex(list, c.from, c.to);
        EXPECT_EQ(list, c.expected) << c.from << "->" << c.to;
    }
}

TEST(ArrayAdditions, FilteredArrayUsingBlock_KeepsOrderAndStops)
{
    const QList<int> numbers{5, 2, 8, 1, 9, 4};
    const auto odd = filteredArrayUsingBlock<int>(numbers, [](const int &n, qsizetype, bool *) { return n % 2 == 1; });
    EXPECT_EQ(odd, (QList<int>{5, 1, 9}));
    // The block sees each element's index. Returning false at index 1 drops 2. Setting stop on 8
    // still keeps 8 but ends the scan, so 1, 9 and 4 are never visited.
    const auto untilEight = filteredArrayUsingBlock<int>(numbers, [](const int &n, qsizetype index, bool *stop) {
        *stop = n == 8;
        return index != 1;
    });
    EXPECT_EQ(untilEight, (QList<int>{5, 8}));
}
