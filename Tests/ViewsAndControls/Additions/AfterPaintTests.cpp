#include "ViewsAndControls/Additions/AfterPaint.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include <memory>

namespace {

// A window that counts its paints.
class CountedPaints : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

// Runs the event loop until `done` holds, ten seconds at most (a loaded machine).
template<class Condition> bool waitFor(Condition done)
{
    QDeadlineTimer deadline(10'000);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

void shown(CountedPaints &window)
{
    window.resize(200, 120);
    window.show();
    ASSERT_TRUE(waitFor([&window] { return window.paints > 0; }));
}

} // namespace

// The call comes after the paint the window had pending, never before it; a window with nothing pending
// gets the call all the same.
TEST(AfterPaint, Call_ComesAfterTheWindowsPendingPaint)
{
    CountedPaints window;
    shown(window);
    QObject context;
    for (const bool pending : { true, false }) {
        SCOPED_TRACE(pending ? "a paint pending" : "nothing pending");
        if (pending)
            window.update();
        const int before = window.paints;
        int paintsAtCall = -1;
        AfterPaint::post(&window, &context, [&] { paintsAtCall = window.paints; });
        EXPECT_EQ(paintsAtCall, -1);
        ASSERT_TRUE(waitFor([&] { return paintsAtCall >= 0; }));
        EXPECT_EQ(paintsAtCall, pending ? before + 1 : before);
    }
}

// A window not shown has nothing to draw: the call comes on a later pass.
TEST(AfterPaint, WindowNotShown_CallComesOnALaterPass)
{
    QWidget window;
    QObject context;
    bool called = false;
    AfterPaint::post(&window, &context, [&called] { called = true; });
    AfterPaint::post(nullptr, &context, [] {});
    EXPECT_FALSE(called);
    ASSERT_TRUE(waitFor([&called] { return called; }));
}

// The context gone before the paint: no call. The window gone before it: no call, and nothing left
// waiting on it.
TEST(AfterPaint, ContextOrWindowGone_NoCall)
{
    CountedPaints window;
    shown(window);
    bool called = false;
    auto context = std::make_unique<QObject>();
    AfterPaint::post(&window, context.get(), [&called] { called = true; });
    context.reset();
    window.update();
    ASSERT_TRUE(waitFor([&window] { return window.paints > 1; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);

    QObject lasting;
    auto gone = std::make_unique<CountedPaints>();
    shown(*gone);
    AfterPaint::post(gone.get(), &lasting, [&called] { called = true; });
    gone.reset();
    for (int turn = 0; turn < 5; ++turn)
        QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(called);
    EXPECT_TRUE(lasting.children().isEmpty());
}
