/*
 * Tests for the registry of named token groups and for single groups. Loading a map of names to
 * code lists registers each usable entry, and a later load replaces a name while a shared_ptr
 * fetched earlier keeps its old group. Null groups and empty names are ignored, code lookup is
 * bounds-checked, a menu needs two codes, and loading from the bundled resource or from JSON text
 * either registers everything or fails and registers nothing.
 */
#include "Platform/Core/Assert.h"
#include "Tokens/VQToken.h"
#include "Tokens/VQTokenGroup.h"

#include <gtest/gtest.h>

TEST(VQTokenGroup, LoadTokenGroups_RegistersAndLaterRegistrationReplaces)
{
    // "test.broken" maps to a number instead of a list of codes, so only that entry is skipped
    // while "test.size" still registers.
    VQTokenGroup::loadTokenGroups({{QStringLiteral("test.size"), QStringList{"small", "large"}},
                                   {QStringLiteral("test.broken"), 12}});
    const auto first = VQTokenGroup::tokenGroupForName(QStringLiteral("test.size"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->tokenCodes(), (QStringList{"small", "large"}));
    EXPECT_FALSE(VQTokenGroup::tokenGroupForName(QStringLiteral("test.broken")));

    VQTokenGroup::loadTokenGroups({{QStringLiteral("test.size"), QVariantList{"medium"}}});
    const auto second = VQTokenGroup::tokenGroupForName(QStringLiteral("test.size"));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->tokenCodes(), QStringList{"medium"});
    // Replacing a name swaps the registry entry; it does not change the group object that "first"
    // still points to.
    EXPECT_EQ(first->tokenCodes(), (QStringList{"small", "large"})); // a holder keeps the group it had
}

TEST(VQTokenGroup, SetTokenGroup_WithoutGroupOrName_DoesNothing)
{
    VQTokenGroup::setTokenGroup(std::make_shared<VQTokenGroup>(QStringList{"a"}), QStringLiteral("test.kept"));
    // Both later calls leave "test.kept" as the first call set it: a null group does not remove an
    // entry, and an empty name registers nothing, as the null-name lookup below confirms.
    VQTokenGroup::setTokenGroup(nullptr, QStringLiteral("test.kept"));
    VQTokenGroup::setTokenGroup(std::make_shared<VQTokenGroup>(QStringList{"b"}), QString());
    ASSERT_TRUE(VQTokenGroup::tokenGroupForName(QStringLiteral("test.kept")));
    EXPECT_EQ(VQTokenGroup::tokenGroupForName(QStringLiteral("test.kept"))->tokenCodes(), QStringList{"a"});
    EXPECT_FALSE(VQTokenGroup::tokenGroupForName(QString()));
}

TEST(VQTokenGroup, TokenCodeAtIndex_PastTheEnd_IsAProgrammingError)
{
    const VQTokenGroup group({QStringLiteral("counter_1"), QStringLiteral("counter_2")});
    EXPECT_EQ(group.tokenCodeAtIndex(1), QStringLiteral("counter_2"));
    // Only indices 0 and 1 exist for two codes, so 2 and -1 both fail the bounds check.
    EXPECT_THROW(group.tokenCodeAtIndex(2), AssertionFailure);
    EXPECT_THROW(group.tokenCodeAtIndex(-1), AssertionFailure);
    EXPECT_EQ(group.tokenTitleForCodeAtIndex(1), VQToken::tokenTitleForCode(QStringLiteral("counter_2")));
}

TEST(VQTokenGroup, HasMenu_OnlyWithTwoCodesOrMore)
{
    EXPECT_FALSE(VQTokenGroup({}).hasMenu());
    EXPECT_FALSE(VQTokenGroup({QStringLiteral("a")}).hasMenu());
    EXPECT_TRUE(VQTokenGroup({QStringLiteral("a"), QStringLiteral("b")}).hasMenu());
}

TEST(VQTokenGroup, Resource_LoadsEveryGroupWithTitledCodes)
{
    Error error;
    ASSERT_TRUE(VQTokenGroup::loadTokenGroupsFromResource(&error)) << error.toString().toStdString();
    for (const char *name : {"counter", "ccounter", "pcounter", "year", "month", "dayOfMonth", "time", "currency"}) {
        const auto group = VQTokenGroup::tokenGroupForName(QString::fromLatin1(name));
        ASSERT_TRUE(group) << name;
        EXPECT_TRUE(group->hasMenu()) << name;
        // A menu whose entries read alike lets the user pick the wrong one; a date reads as a sample
        // date, never as its code.
        QStringList titles;
        for (qsizetype i = 0; i < group->tokenCodes().size(); ++i) {
            const QString title = group->tokenTitleForCodeAtIndex(i);
            EXPECT_FALSE(titles.contains(title)) << name << " " << i << ": " << title.toStdString();
            // Codes beginning with "date_" take a formatted sample date as their title, so a title
            // equal to the code means no formatting happened.
            if (group->tokenCodeAtIndex(i).startsWith(QLatin1String("date_"))) {
                EXPECT_NE(title, group->tokenCodeAtIndex(i)) << name << " " << i;
            }
            titles.append(title);
        }
    }
    // Codes keep the order of the resource, so the fourth entry of "counter" is counter_4.
    EXPECT_EQ(VQTokenGroup::tokenGroupForName(QStringLiteral("counter"))->tokenCodeAtIndex(3),
              QStringLiteral("counter_4"));
    // A token reaches its group only through its group name; "unit" is built without one, so it
    // has no group.
    EXPECT_TRUE(VQToken(QStringLiteral("counter_4"), QStringLiteral("counter")).tokenGroup());
    EXPECT_FALSE(VQToken(QStringLiteral("unit")).tokenGroup());
}

TEST(VQTokenGroup, LoadTokenGroupsFromJson_MalformedData_RegistersNothingAndFails)
{
    const char *cases[] = {
        "not json",
        "[\"counter_1\"]",
        "{\"test.bad1\": [\"a\"], \"test.bad2\": \"counter_1\"}",
        "{\"test.bad1\": [\"a\", 3]}",
    };
    // The third case pairs a usable "test.bad1" with a bad "test.bad2"; finding no "test.bad1"
    // afterwards shows one bad entry keeps the whole load from registering anything.
    for (const char *json : cases) {
        Error error;
        EXPECT_FALSE(VQTokenGroup::loadTokenGroupsFromJson(json, &error)) << json;
        EXPECT_EQ(error.domain(), Error::kAppDomain) << json;
        EXPECT_FALSE(VQTokenGroup::tokenGroupForName(QStringLiteral("test.bad1"))) << json;
    }
}
