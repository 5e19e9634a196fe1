#include "Workbench/Windows/INProgressWindowController.h"

#include <QCoreApplication>
#include <QDialog>
#include <QMouseEvent>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

TEST(INProgressWindowController, ProgressText_CutsValuesTowardsZero)
{
    const struct {
        double value;
        double maxValue;
        const char *text;
    } cases[] = {
        { 0, 0, "0/0" }, { 2.9, 10, "2/10" }, { 3, 10, "3/10" }, { 10, 10.7, "10/10" }, { 0.4, 1, "0/1" },
    };
    for (const auto &entry : cases)
        EXPECT_EQ(INProgressWindowController::progressTextFor(entry.value, entry.maxValue), entry.text);
}

TEST(INProgressWindowController, ValuesFromAWorkerThread_ReachTheWindowOnTheMainThread)
{
    INProgressWindowController progress;
    EXPECT_TRUE(progress.isIndeterminate());
    EXPECT_TRUE(progress.progressText().isEmpty());
    QThread *worker = QThread::create([&progress] {
        progress.setMaxValue(10);
        for (int step = 1; step <= 7; ++step)
            progress.setCurrentValue(step); // never waits for the main thread, which is blocked in wait()
    });
    worker->start();
    ASSERT_TRUE(worker->wait(10000));
    delete worker;
    EXPECT_EQ(progress.currentValue(), 7);
    EXPECT_TRUE(progress.progressText().isEmpty()); // not yet shown: the window changes on the main thread only
    QCoreApplication::processEvents();
    EXPECT_EQ(progress.progressText(), "7/10");
    EXPECT_FALSE(progress.isIndeterminate());
}

TEST(INProgressWindowController, Cancel_CallsTheHandlerOnce)
{
    INProgressWindowController progress;
    int cancelled = 0;
    progress.setCancelHandler([&cancelled] { ++cancelled; });
    auto *button = progress.window()->findChild<QPushButton *>("cancelButton");
    ASSERT_TRUE(button);
    EXPECT_FALSE(button->isHidden());
    button->click();
    button->click();
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(progress.isCancelled());
}

// Escape and the window's close button cancel work that can stop, and do nothing to work that cannot:
// the window stays until its maker closes it.
TEST(INProgressWindowController, EscapeAndClose_CancelWhatCanStop_AndNeverHideTheWindow)
{
    for (const bool cancellable : { true, false }) {
        SCOPED_TRACE(cancellable);
        QWidget parent;
        parent.show();
        INProgressWindowController progress(&parent);
        int cancelled = 0;
        if (cancellable)
            progress.setCancelHandler([&cancelled] { ++cancelled; });
        progress.showModalFor(&parent);
        QTest::keyClick(progress.window(), Qt::Key_Escape);
        progress.window()->close();
        EXPECT_EQ(cancelled, cancellable ? 1 : 0);
        EXPECT_EQ(progress.isCancelled(), cancellable);
        EXPECT_TRUE(progress.window()->isVisible());
        progress.close();
    }
}

// While work holds the main thread the window reads its own input, every other window's input is
// dropped, and no timer fires.
TEST(INProgressWindowController, ProcessOwnEvents_DeliversOnlyTheWindowsInput_AndNoTimers)
{
    QWidget other;
    auto *otherButton = new QPushButton(QStringLiteral("Other"), &other);
    other.show();
    int otherClicks = 0;
    QObject::connect(otherButton, &QPushButton::clicked, [&otherClicks] { ++otherClicks; });
    // The work's own window, blocked by the progress window; `other` is another database's window.
    QWidget parent;
    parent.show();
    INProgressWindowController progress(&parent);
    progress.setCancelHandler({});
    progress.showModalFor(&parent);
    auto *cancel = progress.window()->findChild<QPushButton *>("cancelButton");
    ASSERT_TRUE(cancel);
    bool fired = false;
    QTimer timer; // a timer of its own: singleShot(0) is a queued call, not a timer
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, [&fired] { fired = true; });
    timer.start(0);
    int queued = 0;
    QMetaObject::invokeMethod(QCoreApplication::instance(), [&queued] { ++queued; }, Qt::QueuedConnection);

    const auto click = [](QWidget *target) {
        const QPointF at = target->rect().center();
        for (const QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease })
            QCoreApplication::postEvent(target, new QMouseEvent(type, at, target->mapToGlobal(at), Qt::LeftButton,
                                                                type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton,
                                                                Qt::NoModifier));
    };
    click(otherButton);
    click(cancel);
    progress.processOwnEvents();
    EXPECT_EQ(otherClicks, 0);
    EXPECT_TRUE(progress.isCancelled());
    EXPECT_FALSE(fired);
    EXPECT_EQ(queued, 1) << "other events than input run";
    progress.close();

    // Afterwards every window has its input again.
    click(otherButton);
    QCoreApplication::processEvents();
    EXPECT_EQ(otherClicks, 1);
}

// A total beyond what the bar counts in int (the bytes of a large file) still moves the bar in share.
TEST(INProgressWindowController, LargeTotal_MovesTheBarByItsShare)
{
    INProgressWindowController progress;
    progress.setMaxValue(550'000'000'000.0);
    progress.setCurrentValue(137'500'000'000.0);
    auto *bar = progress.window()->findChild<QProgressBar *>("progressIndicator");
    ASSERT_TRUE(bar);
    ASSERT_GT(bar->maximum(), 0);
    EXPECT_NEAR(double(bar->value()) / bar->maximum(), 0.25, 0.001);
}
