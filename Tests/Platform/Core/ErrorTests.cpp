/*
 * Checks three error helpers: Error::set filling an optional Error and returning false,
 * GenericException::unimplemented naming the method in its reason, and AMBREL_ASSERT throwing
 * AssertionFailure under test.
 */
#include "Platform/Core/Assert.h"
#include "Platform/Core/Error.h"
#include "Platform/Core/GenericException.h"

#include <gtest/gtest.h>

TEST(Error, Set_FillsOnlyWhenAskedAndReturnsFalse)
{
    // A null out-parameter is accepted, and set still returns false, so a failing call can end
    // with a single return of its result.
    EXPECT_FALSE(Error::set(nullptr, Error::kAppDomain, Error::kAppCode, QStringLiteral("Nope")));

    Error error;
    EXPECT_TRUE(error.isNull());
    EXPECT_FALSE(Error::set(&error, Error::kAppDomain, Error::kAppCode, QStringLiteral("Nope")));
    EXPECT_EQ(error.domain(), QStringLiteral("com.morvanta.Ambrel.ErrorDomain"));
    EXPECT_EQ(error.code(), 1000);
    // toString puts the domain, the code and the quoted description in that order.
    EXPECT_EQ(error.toString(), QStringLiteral("Error Domain=com.morvanta.Ambrel.ErrorDomain Code=1000 \"Nope\""));
}

TEST(GenericException, Unimplemented_NamesTheMethod)
{
    try {
        GenericException::unimplemented("getLayoutRows");
        FAIL();
    } catch (const GenericException &e) {
        EXPECT_EQ(e.reason(), QStringLiteral("Called unimplemented superclass method getLayoutRows"));
    }
}

TEST(Assert, InTests_ThrowsWithFileAndLine)
{
    try {
        AMBREL_ASSERT(1 + 1 == 3, "arithmetic");
        FAIL();
    } catch (const AssertionFailure &e) {
        // The message carries the source file name and the assertion text, so the failure can be
        // traced to its line.
        EXPECT_NE(std::string(e.what()).find("ErrorTests.cpp"), std::string::npos);
        EXPECT_NE(std::string(e.what()).find("arithmetic"), std::string::npos);
    }
}
