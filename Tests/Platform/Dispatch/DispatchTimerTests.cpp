#include "Platform/Dispatch/DispatchSemaphore.h"
#include "Platform/Dispatch/DispatchTimer.h"
#include "Platform/Dispatch/ManualDispatchClock.h"

#include <gtest/gtest.h>

#include <atomic>

using namespace std::chrono_literals;

namespace {
constexpr qint64 kSecond = DispatchClock::kNanosecondsPerSecond;

struct DispatchTimerOnManualClock : ::testing::Test
{
    // Lets work queued on the timer's queue run before the test looks.
    void settle()
    {
        queue->sync([] {});
    }

    ManualDispatchClock clock;
    std::shared_ptr<DispatchQueue> queue = DispatchQueue::createSerial("test.timer");
    std::atomic<int> fired { 0 };
};
} // namespace

TEST_F(DispatchTimerOnManualClock, RepeatingTimer_FiresAtStartThenEveryInterval)
{
    DispatchTimer timer(queue, clock);
    timer.setHandler([this] {
        EXPECT_TRUE(queue->isCurrent());
        ++fired;
    });
    timer.schedule(clock.now() + 10 * kSecond, 5 * kSecond);
    timer.resume();
    clock.advance(9 * kSecond);
    settle();
    EXPECT_EQ(fired, 0);
    clock.advance(1 * kSecond);
    settle();
    EXPECT_EQ(fired, 1);
    clock.advance(5 * kSecond);
    settle();
    EXPECT_EQ(fired, 2);
}

TEST_F(DispatchTimerOnManualClock, SuspendedTimer_HoldsMissedFiringUntilResumed)
{
    DispatchTimer timer(queue, clock);
    timer.setHandler([this] { ++fired; });
    timer.schedule(clock.now() + kSecond);
    clock.advance(2 * kSecond); // created suspended
    settle();
    EXPECT_EQ(fired, 0);
    timer.resume();
    settle();
    EXPECT_EQ(fired, 1);
    clock.advance(10 * kSecond); // one-shot: nothing more
    settle();
    EXPECT_EQ(fired, 1);
}

TEST_F(DispatchTimerOnManualClock, RescheduleAndCancel_DropTheOldDeadline)
{
    DispatchTimer timer(queue, clock);
    timer.setHandler([this] { ++fired; });
    timer.resume();
    timer.schedule(clock.now() + kSecond);
    timer.schedule(clock.now() + 3 * kSecond);
    clock.advance(2 * kSecond);
    settle();
    EXPECT_EQ(fired, 0);
    clock.advance(kSecond);
    settle();
    EXPECT_EQ(fired, 1);

    timer.schedule(clock.now() + kSecond, kSecond);
    timer.cancel();
    clock.advance(5 * kSecond);
    settle();
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(timer.isCancelled());
}

namespace {
// Counts how often timers arm it, to see how much work catching up costs.
class CountingClock : public ManualDispatchClock
{
public:
    int arms = 0;

protected:
    void didArm() override { ++arms; }
};
} // namespace

TEST(DispatchTimer, LateRepeatingTimer_SkipsMissedPeriodsInsteadOfSpinning)
{
    CountingClock clock;
    auto queue = DispatchQueue::createSerial("test.lateTimer");
    std::atomic<int> fired { 0 };
    DispatchTimer timer(queue, clock);
    timer.setHandler([&] { ++fired; });
    timer.resume();
    clock.advance(60 * kSecond);
    // Started ten seconds in the past with a millisecond period: ten thousand periods are already over.
    timer.schedule(clock.now() - 10 * kSecond, kSecond / 1000);
    clock.advance(0);
    queue->sync([] {});
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(clock.arms, 2); // the schedule and one re-arm, not one per missed period
    // The grid of the schedule is kept: the next firing is at the next whole period.
    clock.advance(kSecond / 1000 - 1);
    queue->sync([] {});
    EXPECT_EQ(fired, 1);
    clock.advance(1);
    queue->sync([] {});
    EXPECT_EQ(fired, 2);
}

TEST_F(DispatchTimerOnManualClock, SuspendAndResume_PauseARunningRepeatingTimer)
{
    DispatchTimer timer(queue, clock);
    timer.setHandler([this] { ++fired; });
    timer.schedule(clock.now() + kSecond, kSecond);
    timer.resume();
    clock.advance(kSecond);
    settle();
    EXPECT_EQ(fired, 1);
    timer.suspend();
    EXPECT_TRUE(timer.isSuspended());
    clock.advance(5 * kSecond); // five periods pass while suspended
    settle();
    EXPECT_EQ(fired, 1);
    timer.resume(); // the missed firings are merged into one
    settle();
    EXPECT_EQ(fired, 2);
    clock.advance(kSecond);
    settle();
    EXPECT_EQ(fired, 3);
}

TEST(DispatchTimer, SystemClock_FiresOnRealTime)
{
    auto queue = DispatchQueue::createSerial("test.realTimer");
    DispatchSemaphore firedSignal(0);
    DispatchTimer timer(queue);
    timer.setHandler([&] { firedSignal.signal(); });
    timer.schedule(DispatchClock::system().now() + 2'000'000); // 2 ms
    timer.resume();
    EXPECT_TRUE(firedSignal.waitFor(5s));
}

TEST(ManualDispatchClock, CurrentDateTime_MovesWithTheClock)
{
    const QDateTime start(QDate(2026, 1, 1), QTime(0, 0), Qt::UTC);
    ManualDispatchClock clock(start);
    clock.advanceSeconds(90.5);
    EXPECT_EQ(clock.currentDateTime(), start.addMSecs(90500));
}
