/*
 * Checks SortDescriptor ordering, where each descriptor in turn compares the value at its key or
 * key path and SortDescriptor::sort reorders the list in place. The helpers wrap bare values into
 * one-key maps and unwrap them after sorting, so each test states its input and expected order as
 * plain values. The cases cover numbers of mixed kinds with nil first, the three string
 * comparisons with stable ties, natural ordering of digit runs, several descriptors over nested
 * objects, and dates ordered by instant.
 */
#include "Platform/Predicates/SortDescriptor.h"

#include "Platform/Foundation/Decimal.h"
#include "Platform/KeyValue/PlainObject.h"
#include "TestDecimals.h"

#include <QDateTime>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Wraps each value in a map under the key value, the key every descriptor here sorts by.
QVariantList records(const QVariantList &values)
{
    QVariantList result;
    for (const QVariant &value : values)
        result.append(QVariantMap { { QStringLiteral("value"), value } });
    return result;
}

// Reads the value back from each record in its new order; a record without the key gives an
// invalid QVariant.
QVariantList valuesOf(const QVariantList &sorted)
{
    QVariantList result;
    for (const QVariant &record : sorted)
        result.append(record.toMap().value(QStringLiteral("value")));
    return result;
}

} // namespace

TEST(SortDescriptor, Compare_OrdersNumbersAcrossKindsWithNilFirst)
{
    // Decimal, integer and double values are ordered together by numeric value, for example 2.5
    // before 3 before 3.01, and the null QVariant goes before -1.
    QVariantList objects
        = records({ decimalValue("2.5"), qint64(3), QVariant(), 1.5, qint64(-1), decimalValue("3.01") });
    SortDescriptor::sort(objects, { SortDescriptor(QStringLiteral("value")) });
    EXPECT_EQ(valuesOf(objects),
              (QVariantList { QVariant(), qint64(-1), 1.5, decimalValue("2.5"), qint64(3), decimalValue("3.01") }));
}

TEST(SortDescriptor, Comparisons_OrderStringsAsAskedFor)
{
    struct Case
    {
        SortDescriptor::Comparison comparison;
        bool ascending;
        QStringList expected;
    };
    const QStringList input { QStringLiteral("b"),      QStringLiteral("Item 10"), QStringLiteral("a"),
                              QStringLiteral("item 2"), QStringLiteral("B"),       QStringLiteral("10"),
                              QStringLiteral("9"),      QStringLiteral("A") };
    // Compare orders by code unit, so digits come before upper case and upper case before lower
    // case; case-insensitive ties such as a and A keep input order; natural puts 9 before 10 and
    // item 2 before Item 10.
    const Case cases[] = {
        { SortDescriptor::Comparison::Compare, true, { "10", "9", "A", "B", "Item 10", "a", "b", "item 2" } },
        // Equal under the comparison keeps the input order (the sort is stable).
        { SortDescriptor::Comparison::CaseInsensitive, true, { "10", "9", "a", "A", "b", "B", "Item 10", "item 2" } },
        { SortDescriptor::Comparison::Natural, true, { "9", "10", "a", "A", "b", "B", "item 2", "Item 10" } },
        { SortDescriptor::Comparison::Natural, false, { "Item 10", "item 2", "b", "B", "a", "A", "10", "9" } },
    };
    for (const Case &c : cases) {
        QVariantList values;
        for (const QString &text : input)
            values.append(text);
        QVariantList objects = records(values);
        SortDescriptor::sort(objects, { SortDescriptor(QStringLiteral("value"), c.ascending, c.comparison) });
        QStringList sorted;
        for (const QVariant &value : valuesOf(objects))
            sorted.append(value.toString());
        EXPECT_EQ(sorted, c.expected) << int(c.comparison) << " " << c.ascending;
    }
}

TEST(SortDescriptor, Natural_ComparesDigitRunsAsNumbers)
{
    // Calls compareValues directly: leading zeros do not count, so 007 equals 7; a shorter prefix
    // sorts first; and a 23-digit run, too long for qint64, still compares by value.
    const SortDescriptor natural(QStringLiteral("value"), true, SortDescriptor::Comparison::Natural);
    const auto compare = [&](const char *a, const char *b) {
        return natural.compareValues(QString::fromLatin1(a), QString::fromLatin1(b));
    };
    EXPECT_LT(compare("2", "10"), 0);
    EXPECT_LT(compare("R-2026-9", "R-2026-10"), 0);
    EXPECT_EQ(compare("007", "7"), 0);
    EXPECT_LT(compare("a1b2", "a1b10"), 0);
    EXPECT_LT(compare("abc", "abcd"), 0);
    EXPECT_GT(compare("99999999999999999999999", "99999999999999999999998"), 0);
}

// Entries sort by client.city ascending, then by nr descending within each city, giving 7 and 5
// for the first city, then 2 and 1.
TEST(SortDescriptor, SeveralDescriptors_FirstDifferenceDecides)
{
    // Keeps every client and entry object alive for the whole test, while the list itself holds
    // only their variant() values.
    std::vector<std::unique_ptr<PlainObject>> clients;
    QVariantList objects;
    const struct
    {
        const char *city;
        qint64 nr;
    } rows[] = { { "Berlin", 2 }, { "Aachen", 5 }, { "Berlin", 1 }, { "Aachen", 7 } };
    for (const auto &row : rows) {
        auto client = std::make_unique<PlainObject>();
        client->set(QStringLiteral("city"), QString::fromLatin1(row.city));
        auto entry = std::make_unique<PlainObject>();
        entry->set(QStringLiteral("nr"), row.nr);
        // The key path client.city reaches the city through this nested object.
        entry->set(QStringLiteral("client"), client->variant());
        objects.append(entry->variant());
        clients.push_back(std::move(client));
        clients.push_back(std::move(entry));
    }
    const QList<SortDescriptor> descriptors { SortDescriptor(QStringLiteral("client.city")),
                                              SortDescriptor(QStringLiteral("nr"), false) };
    SortDescriptor::sort(objects, descriptors);
    QVariantList numbers;
    for (const QVariant &object : objects)
        numbers.append(KeyValue::valueForKey(object, QStringLiteral("nr")));
    EXPECT_EQ(numbers, (QVariantList { qint64(7), qint64(5), qint64(2), qint64(1) }));
    // compareObjects with the same descriptors ranks the first entry before the third, and with no
    // descriptors it finds any two objects equal.
    EXPECT_LT(SortDescriptor::compareObjects(descriptors, objects.at(0), objects.at(2)), 0);
    EXPECT_EQ(SortDescriptor::compareObjects({}, objects.at(0), objects.at(2)), 0);
}

TEST(SortDescriptor, Dates_SortByInstant)
{
    const QDateTime utc(QDate(2026, 1, 1), QTime(10, 0), Qt::UTC);
    // 10:30 at one hour ahead of UTC is 09:30 UTC, earlier than 10:00 UTC, so it sorts first even
    // though its wall-clock time is later.
    const QDateTime earlierElsewhere(QDate(2026, 1, 1), QTime(10, 30), Qt::OffsetFromUTC, 3600);
    QVariantList objects = records({ utc, earlierElsewhere });
    SortDescriptor::sort(objects, { SortDescriptor(QStringLiteral("value")) });
    EXPECT_EQ(valuesOf(objects).first().toDateTime(), earlierElsewhere);
}
