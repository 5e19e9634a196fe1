/*
 * Checks INApplication::guarded, which runs a piece of work and passes the text of anything it
 * throws to a presenter callback. It returns false when the work threw and true when it finished.
 * The second test checks that a clean run happens exactly once and never calls the presenter.
 */
#include "Workbench/Application/INApplication.h"

#include "Platform/Core/GenericException.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <stdexcept>

TEST(INApplication, WhateverAHandlerThrows_IsCaughtAndPresentedWithItsText)
{
    // Each case pairs work that throws with the one text the presenter must receive. A thrown int
    // has no message, so it must arrive as the fixed fallback text.
    const struct
    {
        std::function<void()> work;
        const char *presented;
    } cases[] {
        { [] { throw GenericException(QStringLiteral("The store is gone.")); }, "The store is gone." },
        { [] { throw std::runtime_error("disk full"); }, "disk full" },
        { [] { throw 42; }, "An unknown exception" },
    };
    for (const auto &[work, presented] : cases) {
        QStringList shown;
        // The presenter appends to a fresh list for each case, so a second call for the same
        // failure would show up as an extra entry.
        EXPECT_FALSE(INApplication::guarded(work, [&shown](const QString &text) { shown << text; }));
        EXPECT_EQ(shown, QStringList { QString::fromUtf8(presented) });
    }
}

TEST(INApplication, WorkThatThrowsNothing_RunsOnceAndPresentsNothing)
{
    int runs = 0;
    bool presented = false;
    EXPECT_TRUE(INApplication::guarded([&runs] { ++runs; }, [&presented](const QString &) { presented = true; }));
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(presented);
}
