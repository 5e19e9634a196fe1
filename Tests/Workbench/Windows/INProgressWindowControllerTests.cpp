#include "Workbench/Windows/INProgressWindowController.h"

#include <QCoreApplication>
#include <QDialog>
#include <QPushButton>
#include <QThread>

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
