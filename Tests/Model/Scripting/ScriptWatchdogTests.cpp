/*
 * Tests for ScriptWatchdog, which runs a callback once an armed time limit passes. They check that
 * disarm tells whether that happened, that the callback fires once per arming, and that re-arming
 * starts a fresh run.
 */
#include "Model/Scripting/ScriptWatchdog.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>

TEST(ScriptWatchdog, DisarmedInTime_NeverInterrupts)
{
    std::atomic<int> interrupts = 0;
    ScriptWatchdog watchdog([&] { ++interrupts; });
    for (int i = 0; i < 3; ++i) {
        watchdog.arm(std::chrono::hours(1));
        // With an hour's limit, disarm comes first and reports false.
        EXPECT_FALSE(watchdog.disarm());
    }
    EXPECT_EQ(interrupts, 0);
}

TEST(ScriptWatchdog, LimitPassed_InterruptsOnceUntilRearmed)
{
    std::promise<void> interrupted;
    std::atomic<int> interrupts = 0;
    ScriptWatchdog watchdog([&] {
        // Only the first call sets the promise, since a second set_value would throw
        // std::future_error.
        if (++interrupts == 1)
            interrupted.set_value();
    });
    watchdog.arm(std::chrono::milliseconds(1));
    // A 1 ms limit, but up to 30 s of waiting, so a slow machine does not fail the test.
    ASSERT_EQ(interrupted.get_future().wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_TRUE(watchdog.disarm());
    // Still one after the wait and disarm, so a passed limit fires only once.
    EXPECT_EQ(interrupts, 1);
    // The next run starts afresh.
    watchdog.arm(std::chrono::hours(1));
    EXPECT_FALSE(watchdog.disarm());
    EXPECT_EQ(interrupts, 1);
}
