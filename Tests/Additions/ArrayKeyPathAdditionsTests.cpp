/*
 * Tests the key-path helpers on lists of maps. They filter with a predicate format and arguments,
 * sort by several keys in turn, and split a list into groups of equal values in order of first
 * appearance. A null value forms a group of its own, and an integer equals a Decimal of the same
 * amount. Results are compared through their "name" entries only.
 */
#include "Additions/ArrayKeyPathAdditions.h"
#include "Platform/Foundation/Decimal.h"

#include <gtest/gtest.h>

using namespace ArrayAdditions;

namespace {

QVariantMap record(const QString &name, const QVariant &group, int nr)
{
    return {{QStringLiteral("name"), name}, {QStringLiteral("group"), group}, {QStringLiteral("nr"), nr}};
}

QStringList names(const QVariantList &list)
{
    QStringList result;
    for (const QVariant &element : list)
        result.append(element.toMap().value(QStringLiteral("name")).toString());
    return result;
}

QVariantList sample()
{
    return {record("a", 1, 3), record("b", QVariant(), 1), record("c", 2, 2), record("d", QVariant::fromValue(Decimal(1)), 1),
            record("e", QVariant(), 5)};
}

} // namespace

TEST(ArrayKeyPathAdditions, FilterByPredicateFormat)
{
    EXPECT_EQ(names(filteredArrayUsingPredicateFormat(sample(), QStringLiteral("nr >= %@"), {2})),
              (QStringList{"a", "c", "e"}));
    Error error;
    // A malformed format gives an empty list and fills the error, rather than matching everything.
    EXPECT_TRUE(filteredArrayUsingPredicateFormat(sample(), QStringLiteral("nr >>> 2"), {}, &error).isEmpty());
    EXPECT_FALSE(error.isNull());
}

TEST(ArrayKeyPathAdditions, SortByKeys_TiesGoToTheNextKey)
{
    // Sorting by nr and then name: b and d tie at 1, so name decides between them, and then come c
    // (2), a (3) and e (5).
    EXPECT_EQ(names(sortedArrayUsingKeys(sample(), {QStringLiteral("nr"), QStringLiteral("name")})),
              (QStringList{"b", "d", "c", "a", "e"}));
    QVariantList reversed = sample();
    std::reverse(reversed.begin(), reversed.end());
    // With a single key, the tie between b and d keeps input order, so reversing the input puts d
    // first.
    EXPECT_EQ(names(sortedArrayUsingKeys(reversed, {QStringLiteral("nr")})), (QStringList{"d", "b", "c", "a", "e"}));
}

TEST(ArrayKeyPathAdditions, SplitByKeyPath_GroupsEqualValuesIncludingNull)
{
    EXPECT_TRUE(arrayBySplittingByKeyPath({}, QStringLiteral("group")).isEmpty());
    const QList<QVariantList> groups = arrayBySplittingByKeyPath(sample(), QStringLiteral("group"));
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(names(groups.at(0)), (QStringList{"a", "d"})); // 1 and Decimal 1 are one value
    EXPECT_EQ(names(groups.at(1)), (QStringList{"b", "e"}));
    EXPECT_EQ(names(groups.at(2)), (QStringList{"c"}));

    const QList<QVariantMap> records =
        arrayBySplittingByKey(sample(), QStringLiteral("group"), QStringLiteral("items"));
    ASSERT_EQ(records.size(), 3);
    EXPECT_EQ(records.at(0).value(QStringLiteral("group")).value<Decimal>(), Decimal(1)); // the last element's value
    EXPECT_EQ(names(records.at(0).value(QStringLiteral("items")).toList()), (QStringList{"a", "d"}));
    EXPECT_EQ(records.at(1).keys(), QStringList{QStringLiteral("items")}); // null value: only the group
}
