/*
 * Checks the value transformer between a stored record with keyPath and ascending entries and a
 * list of sort descriptors. It covers both directions, missing or foreign input, and registration
 * by name.
 */
#include "Additions/INSortDescriptorTransformer.h"

#include "Platform/Predicates/SortDescriptor.h"

#include <gtest/gtest.h>

TEST(INSortDescriptorTransformer, RecordAndDescriptorList_TransformBothWays)
{
    const INSortDescriptorTransformer transformer;
    const QList<SortDescriptor> forward
        = transformer.transformedValue(QVariantMap{{"keyPath", "nr"}, {"ascending", true}}).value<QList<SortDescriptor>>();
    // A record read forward gives one descriptor with Natural comparison; turned back, that list
    // gives the same record.
    EXPECT_EQ(forward, QList<SortDescriptor>{SortDescriptor(QStringLiteral("nr"), true, SortDescriptor::Comparison::Natural)});
    EXPECT_EQ(transformer.reverseTransformedValue(QVariant::fromValue(forward)).toMap(),
              (QVariantMap{{"keyPath", "nr"}, {"ascending", true}}));
}

TEST(INSortDescriptorTransformer, RecordWithoutKeyPathAndEmptyList_GiveNothing)
{
    const INSortDescriptorTransformer transformer;
    EXPECT_TRUE(transformer.transformedValue(QVariantMap{{"ascending", true}}).value<QList<SortDescriptor>>().isEmpty());
    // An empty list has no record form, and invalid input stays invalid in both directions.
    EXPECT_FALSE(transformer.reverseTransformedValue(QVariant::fromValue(QList<SortDescriptor>())).isValid());
    EXPECT_FALSE(transformer.transformedValue(QVariant()).isValid());
    EXPECT_FALSE(transformer.reverseTransformedValue(QVariant()).isValid());
}

TEST(INSortDescriptorTransformer, StoredValueOfAnotherType_ReadsAsNoOrder)
{
    const INSortDescriptorTransformer transformer;
    for (const QVariant &stored : {QVariant(QStringLiteral("nr")), QVariant(42), QVariant(QVariantList{1, 2})}) {
        const QVariant forward = transformer.transformedValue(stored);
        // Stored data of any other type still reads as a list, just an empty one, so callers get
        // no order instead of an invalid value.
        EXPECT_TRUE(forward.canConvert<QList<SortDescriptor>>());
        EXPECT_TRUE(forward.value<QList<SortDescriptor>>().isEmpty());
    }
}

TEST(INSortDescriptorTransformer, Registration_FindsItByName)
{
    INSortDescriptorTransformer::registerValueTransformer();
    EXPECT_NE(ValueTransformer::valueTransformerForName(QStringLiteral("INSortDescriptorTransformerName")), nullptr);
}
