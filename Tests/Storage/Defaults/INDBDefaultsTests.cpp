/*
 * Tests the built-in defaults that a new database starts from. These are the parameter map with
 * backup settings and token-format strings, the list of numbered entities, and tax regions whose
 * rates are decimal text. They also cover the token choices for each purpose, checked against the
 * token group resource, and the error for a missing JSON resource. Each test calls a static
 * INDBDefaults function with an Error out-parameter and asserts that the error stays null before
 * it inspects the result.
 */
#include "Storage/Defaults/INDBDefaults.h"

#include "Platform/Foundation/Decimal.h"
#include "Tokens/VQTokenParser.h"

#include <gtest/gtest.h>

TEST(INDBDefaults, DefaultParams_HoldTheBackupSettingsAndParsableTokenStrings)
{
    Error error;
    const QVariantMap params = INDBDefaults::defaultParams(&error);
    ASSERT_TRUE(error.isNull()) << error.toString().toStdString();
    EXPECT_EQ(params.value("INMakesBackupOnClose"), QVariant(true));
    EXPECT_EQ(params.value("INIncludesFilesOnBackup"), QVariant(true));
    // Only the sign is checked, so any positive file count passes and zero or a negative limit
    // fails.
    EXPECT_GT(params.value("INBackupFileLimit").toInt(), 0);
    // Counters are set by the new database itself; a default here would skip numbers.
    for (const QString &key : params.keys())
        EXPECT_FALSE(key.startsWith("INCounter")) << key.toStdString();

    VQTokenParser parser;
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        // Only string values that begin with "<t>" count as token formats; booleans, numbers and
        // plain strings are skipped, so a format is parsed whatever key it sits under.
        if (it.value().typeId() != QMetaType::QString || !it.value().toString().startsWith("<t>"))
            continue;
        // A fresh Error for each value keeps one failed parse from showing up in the next value's
        // check.
        Error parseError;
        EXPECT_TRUE(parser.tokenize(it.value().toString(), &parseError)) << it.key().toStdString();
    }
}

TEST(INDBDefaults, NumberTypes_AreTheNumberedEntities)
{
    // QStringList equality compares element by element, so the order Client, Item, Project is part
    // of what is checked.
    EXPECT_EQ(INDBDefaults::numberTypes(), (QStringList { "Client", "Item", "Project" }));
}

TEST(INDBDefaults, Taxes_EveryAreaHasNamedTaxesWithExactRates)
{
    Error error;
    const QVariantList regions = INDBDefaults::taxRegions(&error);
    ASSERT_TRUE(error.isNull()) << error.toString().toStdString();
    ASSERT_FALSE(regions.isEmpty());
    for (const QVariant &region : regions) {
        const QVariantMap regionMap = region.toMap();
        EXPECT_FALSE(regionMap.value("name").toString().isEmpty());
        ASSERT_FALSE(regionMap.value("areas").toList().isEmpty());
        for (const QVariant &area : regionMap.value("areas").toList()) {
            const QString areaName = area.toMap().value("name").toString();
            EXPECT_FALSE(areaName.isEmpty());
            for (const QVariant &tax : area.toMap().value("taxes").toList()) {
                const QVariantMap taxMap = tax.toMap();
                EXPECT_FALSE(taxMap.value("name").toString().isEmpty()) << areaName.toStdString();
                // Rates are decimal text, so 7.7 stays 7.7 and never becomes 7.7000000000000002.
                ASSERT_EQ(taxMap.value("rate").typeId(), QMetaType::QString) << areaName.toStdString();
                bool ok = false;
                const Decimal rate = Decimal::fromString(taxMap.value("rate").toString(), &ok);
                // The text must parse and fall in the range [0, 100): "7.7" passes, while "100" or
                // "-1" fail, and so does unparsable text, because ok stays false.
                EXPECT_TRUE(ok && rate >= Decimal::zero() && rate < Decimal(100)) << areaName.toStdString();
            }
        }
    }
}

TEST(INDBDefaults, TokenObjectValues_OfferOnlyTokensOfTheirGroups)
{
    Error error;
    const QVariantMap values = INDBDefaults::tokenObjectValues(&error);
    ASSERT_TRUE(error.isNull()) << error.toString().toStdString();
    const QVariantMap groups = INDBDefaults::readJsonResource(":/TokenGroups/TokenGroups.json").toMap();
    ASSERT_FALSE(groups.isEmpty());
    for (const char *purpose : { "address", "salutation", "number", "date" }) {
        const QVariantList tokens = values.value(purpose).toList();
        EXPECT_FALSE(tokens.isEmpty()) << purpose;
        for (const QVariant &token : tokens) {
            const QString code = token.toMap().value("tokenCode").toString();
            const QString group = token.toMap().value("tokenGroupName").toString();
            EXPECT_FALSE(code.isEmpty());
            // A token without a group name is accepted as it is; a token with one must have its
            // code listed under that name in TokenGroups.json.
            if (!group.isEmpty()) {
                EXPECT_TRUE(groups.value(group).toStringList().contains(code)) << code.toStdString();
            }
        }
    }
}

TEST(INDBDefaults, MissingResource_IsAnError)
{
    Error error;
    // A resource path that does not exist yields an invalid QVariant and also sets the error.
    EXPECT_FALSE(INDBDefaults::readJsonResource(":/Defaults/None.json", &error).isValid());
    EXPECT_FALSE(error.isNull());
}
