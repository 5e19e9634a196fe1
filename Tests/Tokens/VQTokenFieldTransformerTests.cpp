/*
 * Tests for the transformer that turns a composed token string into a list of parts and back. They
 * check the round trip, that a null value or text the parser refuses gives an invalid QVariant,
 * and that a value of the wrong type fails an assertion instead of quietly giving null.
 */
#include "Platform/Core/Assert.h"
#include "Tokens/VQToken.h"
#include "Tokens/VQTokenFieldTransformer.h"

#include <gtest/gtest.h>

TEST(VQTokenFieldTransformer, StringAndPartsTransformBothWays)
{
    const VQTokenFieldTransformer transformer;
    const QString composed = QStringLiteral("<t>No. <counter_4>counter</counter_4></t>");
    const QVariant parts = transformer.transformedValue(composed);
    ASSERT_EQ(parts.typeId(), QMetaType::QVariantList);
    EXPECT_EQ(parts.toList().size(), 3);
    EXPECT_EQ(transformer.reverseTransformedValue(parts).toString(), composed);
}

TEST(VQTokenFieldTransformer, NullAndUnreadableText_GiveNull)
{
    const VQTokenFieldTransformer transformer;
    EXPECT_FALSE(transformer.transformedValue(QVariant()).isValid());
    EXPECT_FALSE(transformer.reverseTransformedValue(QVariant()).isValid());
    EXPECT_FALSE(transformer.transformedValue(QStringLiteral("no token text")).isValid());
}

TEST(VQTokenFieldTransformer, WrongValueType_IsAProgrammingError)
{
    const VQTokenFieldTransformer transformer;
    // 42 is no string, and a string handed to the reverse direction is the wrong way round, so
    // both calls throw AssertionFailure.
    EXPECT_THROW(transformer.transformedValue(42), AssertionFailure);
    EXPECT_THROW(transformer.reverseTransformedValue(QStringLiteral("<t/>")), AssertionFailure);
}
