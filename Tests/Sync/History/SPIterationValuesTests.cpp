/*
 * Checks how iteration keys and iteration infos are parsed, printed, ordered and built, and how
 * devices are ordered and their unique ids checked. Keys come from text of a short id, a dash and
 * an iteration number. An info pairs its own key with dependent keys; its text puts the dependents
 * after a "+".
 */
#include "Sync/History/SPDevice.h"
#include "Sync/History/SPIterationInfo.h"
#include "Sync/History/SPIterationKey.h"

#include "Platform/Core/Assert.h"

#include <gtest/gtest.h>

namespace {

// Uses the asserting parse, so malformed text throws AssertionFailure instead of giving an empty
// key.
SPIterationKey iterationKey(const char *text)
{
    return SPIterationKey::iterationKeyWithStringRepresentation(QString::fromLatin1(text));
}

// Keeps the given order, which matters because info equality depends on the order of the
// dependents.
QList<SPIterationKey> keys(std::initializer_list<const char *> texts)
{
    QList<SPIterationKey> result;
    for (const char *text : texts)
        result.append(iterationKey(text));
    return result;
}

} // namespace

TEST(SPIterationKey, StringForms_ParseAndPrint)
{
    const SPIterationKey a0 = iterationKey("A-0");
    EXPECT_EQ(a0.deviceShortID(), "A");
    EXPECT_EQ(a0.iteration(), 0);
    EXPECT_EQ(iterationKey("C-17").stringRepresentation(), "C-17");
    EXPECT_EQ(SPIterationKey("B", 4), iterationKey("B-4"));
}

TEST(SPIterationKey, MalformedStrings_FailTheAssertionAndTheCheckedParse)
{
    // Each text is rejected by both the asserting parse and the checked parse.
    for (const char *text : { "A", "A-1-2", "A-x", "-3", "A-", "A--1", "AB-1", "a b-1", "A-1.5", "A-+1", "" }) {
        EXPECT_THROW(iterationKey(text), AssertionFailure) << text;
        EXPECT_FALSE(SPIterationKey::parse(QString::fromLatin1(text))) << text;
    }
}

TEST(SPIterationKey, Order_ByShortIDThenNumericIteration)
{
    // The iteration is compared as a number, so "A-2" comes before "A-10" although text order
    // would reverse them. The short id decides first, so "A-99" comes before "B-0".
    EXPECT_LT(iterationKey("A-2"), iterationKey("A-10"));
    EXPECT_LT(iterationKey("A-99"), iterationKey("B-0"));
    EXPECT_EQ(iterationKey("B-3").compare(iterationKey("B-3")), 0);
    EXPECT_EQ(qHash(iterationKey("B-3")), qHash(SPIterationKey("B", 3)));
}

TEST(SPIterationInfo, ConstructionRule_DropsOwnKeysNotStrictlyOlder)
{
    // Own-device keys at or above the info's own iteration (A-3, A-5) are dropped. A-2 and other
    // devices' keys stay in the given order.
    const SPIterationInfo info(iterationKey("A-3"), keys({ "A-2", "A-3", "A-5", "B-1" }));
    EXPECT_EQ(info.dependentKeys(), keys({ "A-2", "B-1" }));
}

TEST(SPIterationInfo, StringForms_SortDependentsAndRoundTrip)
{
    struct Case
    {
        SPIterationInfo info;
        const char *text;
    };
    // Dependents print sorted after "+", whatever order they were given in; with none, only the
    // key prints.
    const Case cases[] = {
        { SPIterationInfo(iterationKey("B-4")), "B-4" },
        { SPIterationInfo(iterationKey("B-4"), {}), "B-4" },
        { SPIterationInfo(iterationKey("B-4"), keys({ "C-2", "A-7" })), "B-4+A-7,C-2" },
        { SPIterationInfo(iterationKey("B-4"), keys({ "C-2", "A-7", "B-3" })), "B-4+A-7,B-3,C-2" },
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.info.stringRepresentation(), c.text);
        const SPIterationInfo parsed = SPIterationInfo::iterationInfoWithStringRepresentation(QString::fromLatin1(c.text));
        EXPECT_EQ(parsed.stringRepresentation(), c.text);
        EXPECT_EQ(parsed.key(), c.info.key());
    }
    EXPECT_THROW(SPIterationInfo::iterationInfoWithStringRepresentation(QString()), AssertionFailure);
    for (const char *bad : { "B-4+", "B-4+A-x", "B-4+A-1+C-2", "x+A-1", "B-4.sync-conflict-20240101-ABC" })
        EXPECT_FALSE(SPIterationInfo::parse(QString::fromLatin1(bad))) << bad;
}

TEST(SPIterationInfo, KnownKeysAndPromotion)
{
    EXPECT_EQ(SPIterationInfo(iterationKey("A-0"), keys({ "B-2" })).knownKeys(), keys({ "B-2" }));
    // At iteration 0 the own key is not known. At A-3 the older own dependent A-2 gives way to
    // A-3, which comes last.
    EXPECT_EQ(SPIterationInfo(iterationKey("A-3"), keys({ "A-2", "B-2" })).knownKeys(), keys({ "B-2", "A-3" }));
    const SPIterationInfo promoted = SPIterationInfo(iterationKey("A-3"), keys({ "B-1" }))
                                         .iterationInfoByPromotingWithDependencyKeys(keys({ "B-2", "A-3" }));
    // Promotion moves to the next iteration (A-4) and takes the given keys as its dependents,
    // printed sorted.
    EXPECT_EQ(promoted.stringRepresentation(), "A-4+A-3,B-2");
    // Same dependents in another order: not equal.
    EXPECT_NE(SPIterationInfo(iterationKey("A-1"), keys({ "B-1", "C-1" })),
              SPIterationInfo(iterationKey("A-1"), keys({ "C-1", "B-1" })));
}

TEST(SPDevice, OrderFromShortIDAndPlainUniqueIDs)
{
    EXPECT_EQ(SPDevice::orderForShortID("A"), 0);
    // Order counts from "A", so "[", the character after "Z", gives 26.
    EXPECT_EQ(SPDevice::orderForShortID("["), 26);
    const SPDevice device("3kq9ZpLm", "B", 1, 1.0);
    EXPECT_EQ(device.description(), "SPDevice:3kq9ZpLm/B");
    EXPECT_LT(SPDevice("x", "A", 0, {}), device);
    for (const char *id : { "3kq9ZpLm", "DEVICE-A", "a_b.c" })
        EXPECT_TRUE(SPDevice::isValidUniqueID(QString::fromLatin1(id))) << id;
    // Rejected: empty, dot-led, containing a path separator or a space, or a non-ASCII letter.
    for (const char *id : { "", "..", ".hidden", "a/b", "../x", "a b", "a\\b", "ü" })
        EXPECT_FALSE(SPDevice::isValidUniqueID(QString::fromUtf8(id))) << id;
}
