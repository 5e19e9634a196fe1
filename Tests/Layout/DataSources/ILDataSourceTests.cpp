/*
 * Checks ILDataSource's stores. Values are set, replaced and removed by key, and merged into a
 * caller's map. Rows are appended in order with their type and their own copy of the values, and
 * handed out after rows the caller already holds.
 */
#include "Layout/DataSources/ILDataSource.h"

#include <gtest/gtest.h>

TEST(ILDataSource, Values_AddReplaceAndRemove)
{
    ILDataSource source;
    source.addValue(QStringLiteral("Acme"), QStringLiteral("client"));
    source.addValue(QStringLiteral("Beta"), QStringLiteral("client"));
    source.addValue(qint64(3), QStringLiteral("count"));
    // An invalid QVariant removes the key, so count goes. For absent, which was never set, it is a
    // no-op.
    source.addValue(QVariant(), QStringLiteral("count"));
    source.addValue(QVariant(), QStringLiteral("absent"));
    EXPECT_EQ(source.values(), (QVariantMap { { QStringLiteral("client"), QStringLiteral("Beta") } }));

    // Handing out merges into what the caller has.
    QVariantMap values { { QStringLiteral("client"), QStringLiteral("old") }, { QStringLiteral("page"), qint64(1) } };
    // Keys the source holds overwrite the caller's (client becomes Beta); keys it lacks (page) are
    // kept.
    source.getLayoutValues(values);
    EXPECT_EQ(
        values,
        (QVariantMap { { QStringLiteral("client"), QStringLiteral("Beta") }, { QStringLiteral("page"), qint64(1) } }));
}

TEST(ILDataSource, Rows_AreAppendedInOrderWithTheirTypes)
{
    ILDataSource source;
    source.addRowWithID(QStringLiteral("Lead"), {}, ILDataSourceRow::Lead);
    QVariantMap values { { QStringLiteral("item"), QStringLiteral("first") } };
    const auto item = source.addItemRowWithID(QStringLiteral("Item"), values);
    const auto total = source.addSummaryRowWithID(QStringLiteral("Total"));

    // The row keeps its own copy of the values.
    values.insert(QStringLiteral("item"), QStringLiteral("changed"));
    EXPECT_EQ(item->objects().value(QStringLiteral("item")), QVariant(QStringLiteral("first")));
    EXPECT_EQ(item->type(), ILDataSourceRow::Item);
    EXPECT_EQ(total->type(), ILDataSourceRow::Summary);
    EXPECT_TRUE(total->objects().isEmpty());

    // The returned row is the stored one: a formatter set afterwards is the row's.
    const auto formatter = std::make_shared<const DecimalFormatter>(QStringLiteral("de_DE"));
    item->setNumberFormatter(formatter);
    QList<std::shared_ptr<ILDataSourceRow>> rows { std::make_shared<ILDataSourceRow>(QStringLiteral("Before"),
                                                                                     QVariantMap(), 0) };
    // Rows are appended after the caller's own, so the source's first row, Lead, sits at index 1.
    source.getLayoutRows(rows);
    ASSERT_EQ(rows.size(), 4);
    EXPECT_EQ(rows.at(1)->rowID(), QStringLiteral("Lead"));
    EXPECT_EQ(rows.at(2)->numberFormatter(), formatter);
    EXPECT_EQ(rows.at(3)->rowID(), QStringLiteral("Total"));
    // The summary row never had a formatter set, so it has none.
    EXPECT_FALSE(rows.at(3)->numberFormatter());
}
