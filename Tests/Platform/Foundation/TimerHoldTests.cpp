#include "Platform/Foundation/TimerHold.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>
#include <optional>

namespace {

// Turns the event loop with everything let through, as a platform that knows no way of leaving timers
// out would, for a little longer than the timers' intervals.
void turnTheLoop(int milliseconds = 30)
{
    QElapsedTimer elapsed;
    elapsed.start();
    while (elapsed.elapsed() < milliseconds)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// A timer of QObject::startTimer, as the work of Qt's own classes uses them.
class TimerEventCounter : public QObject
{
public:
    void timerEvent(QTimerEvent *) override { ++fired; }
    int fired = 0;
};

struct CountedTimer
{
    CountedTimer(bool singleShot, int interval)
    {
        timer.setSingleShot(singleShot);
        QObject::connect(&timer, &QTimer::timeout, [this] { ++fired; });
        timer.start(interval);
    }
    QTimer timer;
    int fired = 0;
};

} // namespace

// Single-shot timers of interval 0 (the automatic save's) and a few milliseconds, a repeating one and
// a bare QObject timer: none fires while held, each comes once at the next turn after, and single
// shots never again.
TEST(TimerHold, TimersDueWhileHeld_DoNotFire_AndFireOnceAtTheNextTurnAfter)
{
    CountedTimer atOnce(true, 0);
    CountedTimer soon(true, 3);
    CountedTimer repeating(false, 2);
    TimerEventCounter counter;
    const int counterTimer = counter.startTimer(2);
    std::optional<TimerHold> hold(std::in_place);
    turnTheLoop();
    EXPECT_EQ(atOnce.fired, 0);
    EXPECT_EQ(soon.fired, 0);
    EXPECT_EQ(repeating.fired, 0);
    EXPECT_EQ(counter.fired, 0);
    EXPECT_TRUE(atOnce.timer.isActive()) << "the save stays scheduled";

    hold.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(atOnce.fired, 1);
    EXPECT_EQ(soon.fired, 1);
    EXPECT_GE(repeating.fired, 1);
    EXPECT_GE(counter.fired, 1);
    turnTheLoop();
    EXPECT_EQ(atOnce.fired, 1);
    EXPECT_EQ(soon.fired, 1);
    EXPECT_FALSE(atOnce.timer.isActive());
    EXPECT_GT(repeating.fired, 1) << "a repeating timer goes on as before";
    counter.killTimer(counterTimer);
}

// The automatic save scheduled while long work holds the timers (a change merged from the background)
// must not wake the waiting loop at every turn: the held timer comes due once, then waits for the end.
TEST(TimerHold, AZeroIntervalTimerStartedWhileHeld_DoesNotComeDueAtEveryTurn)
{
    std::optional<TimerHold> hold(std::in_place);
    CountedTimer save(true, 0);
    struct Counting : QObject
    {
        bool eventFilter(QObject *, QEvent *event) override
        {
            dueEvents += event->type() == QEvent::Timer;
            return false;
        }
        int dueEvents = 0;
    } counting;
    // Installed after the hold's filter, so it sees every timer event before the hold drops it.
    QCoreApplication::instance()->installEventFilter(&counting);
    turnTheLoop(50);
    QCoreApplication::instance()->removeEventFilter(&counting);
    EXPECT_LE(counting.dueEvents, 2) << "the timer came due at every turn of the held loop";
    EXPECT_EQ(save.fired, 0);
    EXPECT_TRUE(save.timer.isActive());

    save.timer.start(0); // scheduled again while parked: still one save after the hold
    turnTheLoop(10);
    hold.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(save.fired, 1);
    turnTheLoop();
    EXPECT_EQ(save.fired, 1);
    EXPECT_FALSE(save.timer.isActive());
}

// Work inside work holds too: only the end of the outermost hold lets the timers run.
TEST(TimerHold, NestedHolds_ReleaseTimersOnlyWhenTheLastEnds)
{
    CountedTimer save(true, 0);
    std::optional<TimerHold> outer(std::in_place);
    {
        const TimerHold inner;
        turnTheLoop(10);
    }
    turnTheLoop(10);
    EXPECT_EQ(save.fired, 0);
    outer.reset();
    QCoreApplication::processEvents();
    EXPECT_EQ(save.fired, 1);
}

// A timer stopped, deleted or started again during the hold: what it is at the end counts. Nothing is
// delivered to a timer that no longer runs or an object that is gone.
TEST(TimerHold, TimersStoppedOrDeletedWhileHeld_DoNotFireAfter)
{
    CountedTimer stopped(true, 0);
    auto deleted = std::make_unique<CountedTimer>(true, 0);
    CountedTimer startedDuring(true, 60'000);
    std::optional<TimerHold> hold(std::in_place);
    turnTheLoop(10);
    stopped.timer.stop();
    deleted.reset();
    startedDuring.timer.start(0);
    turnTheLoop(10);
    hold.reset();
    turnTheLoop(10);
    EXPECT_EQ(stopped.fired, 0);
    EXPECT_EQ(startedDuring.fired, 1);
}
