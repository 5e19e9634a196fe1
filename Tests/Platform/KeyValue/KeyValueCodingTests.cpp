/*
 * Tests key-value coding over PlainObject records, QVariantMap records and lists. It covers
 * reading along dotted key paths, collection operators that start with @, writing along a path,
 * and the hook and recorder that note unknown keys. It also tests ValueComparison, which compares
 * numbers across integer, real and Decimal kinds, matches wildcard patterns with * and ?, and
 * folds case and diacritics. The fixture builds an entry with a client and three line items. The
 * third item has a null quantity, and the first and third point to the same widget.
 */
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/KeyValue/PlainObject.h"
#include "TestDecimals.h"

#include <QDateTime>
#include <gtest/gtest.h>

namespace {

class KeyValueCodingTest : public ::testing::Test
{
protected:
    // Quantities 2, 3 and null, with prices 10.50, 20 and 0.25, give the sums, averages and
    // extremes checked below.
    KeyValueCodingTest()
    {
        widget.set(QStringLiteral("name"), QStringLiteral("Widget"));
        gadget.set(QStringLiteral("name"), QStringLiteral("Gadget"));
        first.set(QStringLiteral("quantity"), qint64(2));
        first.set(QStringLiteral("price"), decimalValue("10.50"));
        first.set(QStringLiteral("item"), widget.variant());
        second.set(QStringLiteral("quantity"), qint64(3));
        second.set(QStringLiteral("price"), decimalValue("20"));
        second.set(QStringLiteral("item"), gadget.variant());
        third.set(QStringLiteral("quantity"), QVariant());
        third.set(QStringLiteral("price"), decimalValue("0.25"));
        third.set(QStringLiteral("item"), widget.variant());
        client.set(QStringLiteral("name"), QStringLiteral("Ann"));
        entry.set(QStringLiteral("client"), client.variant());
        entry.set(QStringLiteral("lineItems"), QVariantList{first.variant(), second.variant(), third.variant()});
    }

    // entry holds the other objects by identity, so a write through entry's key paths shows on
    // client itself.
    PlainObject widget, gadget, first, second, third, client, entry;
};

} // namespace

TEST_F(KeyValueCodingTest, KeyPath_WalksToOneAndToMany)
{
    EXPECT_EQ(entry.valueForKeyPath(QStringLiteral("client.name")).toString(), QStringLiteral("Ann"));
    // A key path through a list maps over its elements, giving one name per line item with
    // duplicates kept.
    const QVariantList names = entry.valueForKeyPath(QStringLiteral("lineItems.item.name")).toList();
    EXPECT_EQ(names, (QVariantList{QStringLiteral("Widget"), QStringLiteral("Gadget"), QStringLiteral("Widget")}));
    // A record answers by its keys, and a key path goes on through it.
    const QVariantMap record{{QStringLiteral("owner"), client.variant()}};
    EXPECT_EQ(KeyValue::valueForKeyPath(record, QStringLiteral("owner.name")).toString(), QStringLiteral("Ann"));
}

TEST_F(KeyValueCodingTest, UnknownKeys_AnswerNullThroughTheHook)
{
    EXPECT_FALSE(entry.valueForKeyPath(QStringLiteral("nothing")).isValid());
    EXPECT_FALSE(entry.valueForKeyPath(QStringLiteral("client.nothing.deeper")).isValid());
    // Each object counts one undefined read. entry counts "nothing", and client counts "nothing"
    // in client.nothing.deeper, where the path stops, so "deeper" is never asked.
    EXPECT_EQ(entry.undefinedReads, 1);
    EXPECT_EQ(client.undefinedReads, 1);
    // A plain integer and a null have no keys, so any key gives null.
    EXPECT_FALSE(KeyValue::valueForKeyPath(QVariant(42), QStringLiteral("name")).isValid());
    EXPECT_FALSE(KeyValue::valueForKeyPath(QVariant(), QStringLiteral("name")).isValid());
}

TEST_F(KeyValueCodingTest, CollectionOperators_CountSumMinMaxAvg)
{
    // @count answers with a qint64.
    EXPECT_EQ(entry.valueForKeyPath(QStringLiteral("lineItems.@count")), QVariant(qint64(3)));
    // Integers sum to an integer; nulls are left out.
    EXPECT_EQ(entry.valueForKeyPath(QStringLiteral("lineItems.@sum.quantity")), QVariant(qint64(5)));
    // Decimals sum and average to exact Decimals.
    const QVariant sum = entry.valueForKeyPath(QStringLiteral("lineItems.@sum.price"));
    ASSERT_TRUE(ValueComparison::isDecimal(sum));
    // 10.50 + 20 + 0.25 = 30.75 exactly, as a Decimal rather than a double.
    EXPECT_EQ(sum.value<Decimal>(), dec("30.75"));
    const QVariant average = entry.valueForKeyPath(QStringLiteral("lineItems.@avg.price"));
    ASSERT_TRUE(ValueComparison::isDecimal(average));
    // The average over all three prices is 30.75 / 3 = 10.25.
    EXPECT_EQ(average.value<Decimal>(), dec("10.25"));
    // The null quantity is left out of the count too, so the average is (2 + 3) / 2 = 2.5, given
    // as a Decimal.
    EXPECT_EQ(entry.valueForKeyPath(QStringLiteral("lineItems.@avg.quantity")).value<Decimal>(), dec("2.5"));
    EXPECT_EQ(entry.valueForKeyPath(QStringLiteral("lineItems.@min.price")).value<Decimal>(), dec("0.25"));
    // @max over names compares strings, and "Widget" sorts after "Gadget".
    EXPECT_EQ(entry.valueForKeyPath(QStringLiteral("lineItems.@max.item.name")).toString(), QStringLiteral("Widget"));
}

TEST_F(KeyValueCodingTest, CollectionOperators_OnEmptyAndMixedLists)
{
    const QVariantList empty;
    // On an empty list, @count and @sum give 0. @avg and @max have nothing to answer, and an
    // unknown operator such as @median gives null.
    EXPECT_EQ(KeyValue::valueForKeyPath(empty, QStringLiteral("@count")), QVariant(qint64(0)));
    EXPECT_EQ(KeyValue::valueForKeyPath(empty, QStringLiteral("@sum")), QVariant(qint64(0)));
    EXPECT_FALSE(KeyValue::valueForKeyPath(empty, QStringLiteral("@avg")).isValid());
    EXPECT_FALSE(KeyValue::valueForKeyPath(empty, QStringLiteral("@max")).isValid());
    EXPECT_FALSE(KeyValue::valueForKeyPath(empty, QStringLiteral("@median")).isValid());

    // An integer mixed with a Decimal sums exactly; a real makes the sum real.
    const QVariantList mixed{qint64(1), decimalValue("0.1"), decimalValue("0.2")};
    // 1 + 0.1 + 0.2 gives 1.3 exactly, which a sum in doubles would not.
    EXPECT_EQ(KeyValue::valueForKeyPath(mixed, QStringLiteral("@sum")).value<Decimal>(), dec("1.3"));
    EXPECT_DOUBLE_EQ(KeyValue::valueForKeyPath(QVariantList{qint64(1), 0.5}, QStringLiteral("@sum")).toDouble(), 1.5);

    // Integers that overflow 64 bits go on as a Decimal rather than wrapping round.
    const QVariantList large{std::numeric_limits<qint64>::max(), qint64(1)};
    const QVariant sum = KeyValue::valueForKeyPath(large, QStringLiteral("@sum"));
    ASSERT_TRUE(ValueComparison::isDecimal(sum));
    // qint64's maximum, 9223372036854775807, plus 1 is one past the 64-bit range.
    EXPECT_EQ(sum.value<Decimal>().toString(), QStringLiteral("9223372036854775808"));
}

TEST_F(KeyValueCodingTest, UnionOperators_KeepOrderAndDropNulls)
{
    // The plain union keeps duplicates, so there are 3 names.
    EXPECT_EQ(entry.valueForKeyPath(QStringLiteral("lineItems.@unionOfObjects.item.name")).toList().size(), 3);
    EXPECT_EQ(entry.valueForKeyPath(QStringLiteral("lineItems.@distinctUnionOfObjects.item.name")).toList(),
              (QVariantList{QStringLiteral("Widget"), QStringLiteral("Gadget")}));
    // The third item's null quantity is dropped, leaving 2 and 3.
    EXPECT_EQ(entry.valueForKeyPath(QStringLiteral("lineItems.@unionOfObjects.quantity")).toList(),
              (QVariantList{qint64(2), qint64(3)}));
    const QVariantList nested{QVariantList{1, 2}, QVariantList{2, 3}};
    // The inner lists [1,2] and [2,3] are flattened, and the repeated 2 is kept once, at its first
    // place.
    EXPECT_EQ(KeyValue::valueForKeyPath(nested, QStringLiteral("@distinctUnionOfArrays")).toList(),
              (QVariantList{1, 2, 3}));
}

TEST_F(KeyValueCodingTest, SetValueForKeyPath_ReachesTheLastObject)
{
    entry.setValueForKeyPath(QStringLiteral("Bea"), QStringLiteral("client.name"));
    EXPECT_EQ(client.valueForKey(QStringLiteral("name")).toString(), QStringLiteral("Bea"));
    // A key the object does not know goes to the hook and changes nothing.
    entry.setValueForKeyPath(QStringLiteral("x"), QStringLiteral("client.unknown"));
    EXPECT_FALSE(client.valueForKey(QStringLiteral("unknown")).isValid());
    // Through a to-many key path every element is set.
    entry.setValueForKeyPath(qint64(7), QStringLiteral("lineItems.quantity"));
    // Each of the three items now has quantity 7, including the one that was null, so the sum is
    // 21.
    EXPECT_EQ(entry.valueForKeyPath(QStringLiteral("lineItems.@sum.quantity")), QVariant(qint64(21)));
}

TEST(ValueComparison, Numbers_CompareAcrossIntegerRealAndDecimal)
{
    struct Case
    {
        QVariant a, b;
        int expected;
    };
    // true counts as 1. The last case compares a qint64 with a Decimal just beyond the 64-bit
    // range.
    const Case cases[] = {
        {qint64(1), 1.0, 0},
        {qint64(1), decimalValue("1.00"), 0},
        {0.1, decimalValue("0.1"), 0},
        {decimalValue("0.30"), 0.3, 0},
        {true, qint64(1), 0},
        {int(2), qint64(3), -1},
        {decimalValue("2.5"), qint64(2), 1},
        {decimalValue("-0.01"), 0.0, -1},
        {std::numeric_limits<qint64>::max(), decimalValue("9223372036854775808"), -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.a.toString().toStdString() + " vs " + c.b.toString().toStdString());
        // Each pair is checked both ways, with the sign flipped when swapped, and isEqual must
        // agree with a result of 0.
        EXPECT_EQ(ValueComparison::compare(c.a, c.b), c.expected);
        EXPECT_EQ(ValueComparison::compare(c.b, c.a), -c.expected);
        EXPECT_EQ(ValueComparison::isEqual(c.a, c.b), c.expected == 0);
    }
}

TEST(ValueComparison, Kinds_DoNotMix)
{
    EXPECT_FALSE(ValueComparison::isEqual(QStringLiteral("1"), qint64(1)));
    // Values of different kinds have no order, so compare gives no value at all.
    EXPECT_FALSE(ValueComparison::compare(QStringLiteral("1"), qint64(1)).has_value());
    EXPECT_FALSE(ValueComparison::isEqual(QVariant(), qint64(0)));
    EXPECT_TRUE(ValueComparison::isEqual(QVariant(), QVariant()));
    // NaN has no order either, even against a number.
    EXPECT_FALSE(ValueComparison::compare(std::nan(""), 1.0).has_value());
    PlainObject a, b;
    EXPECT_FALSE(ValueComparison::isEqual(a.variant(), b.variant())); // identity, not contents
    EXPECT_TRUE(ValueComparison::isEqual(a.variant(), a.variant()));
}

TEST(ValueComparison, Wildcards_MatchStarAndQuestionMark)
{
    struct Case
    {
        const char *text, *pattern;
        bool expected;
    };
    // Matching is case-sensitive, as "in*" shows. A backslash makes the next * literal, and the
    // whole text must match, so "ab" fails on "abc". The long pattern fails because the text has
    // no c.
    const Case cases[] = {
        {"Invoice", "Inv*", true},     {"Invoice", "*voice", true}, {"Invoice", "In?oice", true},
        {"Invoice", "in*", false},     {"", "*", true},             {"", "?", false},
        {"@counter", "@*", true},      {"a*b", "a\\*b", true},      {"axb", "a\\*b", false},
        {"aaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*c", false}, {"abc", "abc*", true},
        {"abc", "ab", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " LIKE " + c.pattern);
        EXPECT_EQ(ValueComparison::matchesWildcard(QString::fromLatin1(c.text), QString::fromLatin1(c.pattern)),
                  c.expected);
    }
}

TEST(ValueComparison, Folding_IgnoresCaseAndDiacritics)
{
    // Folding diacritics keeps the case, and folding case keeps the umlaut.
    EXPECT_EQ(ValueComparison::folded(QStringLiteral("Ärzte Café"), ValueComparison::DiacriticInsensitive),
              QStringLiteral("Arzte Cafe"));
    EXPECT_EQ(ValueComparison::folded(QStringLiteral("ÄRZTE"), ValueComparison::CaseInsensitive),
              QStringLiteral("ärzte"));
}

TEST_F(KeyValueCodingTest, UndefinedKeyRecorder_NotesTheFirstUnknownKeyOfAnObjectOnly)
{
    // The recorder notes unknown keys for as long as it lives.
    KeyValue::UndefinedKeyRecorder recorder;
    // A record lacking a key and a null in the middle of a path are "no value", not unknown keys.
    EXPECT_FALSE(KeyValue::valueForKeyPath(QVariantMap{}, QStringLiteral("missing.deeper")).isValid());
    EXPECT_FALSE(KeyValue::valueForKeyPath(QVariant(), QStringLiteral("deeper")).isValid());
    // A missing map key and a null in the middle of a path are not noted.
    EXPECT_FALSE(recorder.hasUndefinedKey());

    entry.valueForKeyPath(QStringLiteral("client.nothing"));
    entry.valueForKeyPath(QStringLiteral("other"));
    EXPECT_TRUE(recorder.hasUndefinedKey());
    // Only the first unknown key is kept: client's "nothing" comes before entry's "other".
    EXPECT_EQ(recorder.undefinedKey(), QStringLiteral("nothing"));
    recorder.clear();
    // A string has no keys either.
    EXPECT_FALSE(entry.valueForKeyPath(QStringLiteral("client.name.deeper")).isValid());
    // Asking a string for "deeper" counts as an unknown key.
    EXPECT_EQ(recorder.undefinedKey(), QStringLiteral("deeper"));
    recorder.clear();

    entry.valueForKeyPath(QStringLiteral("client.nothing"));
    entry.valueForKeyPath(QStringLiteral("other"));
    EXPECT_TRUE(recorder.hasUndefinedKey());
    EXPECT_EQ(recorder.undefinedKey(), QStringLiteral("nothing"));
    {
        // An inner recorder takes the notes while it lives; the outer one keeps its own.
        KeyValue::UndefinedKeyRecorder inner;
        entry.valueForKeyPath(QStringLiteral("inner"));
        EXPECT_EQ(inner.undefinedKey(), QStringLiteral("inner"));
    }
    // Once the inner recorder is gone, the outer one still holds "nothing", and the inner note is
    // not passed on.
    EXPECT_EQ(recorder.undefinedKey(), QStringLiteral("nothing"));
    recorder.clear();
    // clear() empties the recorder, so hasUndefinedKey is false again.
    EXPECT_FALSE(recorder.hasUndefinedKey());
}
