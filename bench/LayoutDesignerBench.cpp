// The layout designer's canvas over a page of 200 text graphics, offscreen at 1000 by 900 points:
// DragOneGraphic times one mouse move of a graphic being dragged, from the event to the end of the
// repaint it causes (the goal: under 16 ms, so a drag keeps 60 frames a second); MoveAllGraphics times
// one arrow key with every graphic selected, the move and its repaint, one undo step (goal: under 50 ms).
#include "Layout/Document/ILLayout.h"
#include "LayoutDesigner/Canvas/ILCanvas.h"
#include "Platform/Undo/UndoManager.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollArea>
#include <benchmark/benchmark.h>

namespace {

constexpr int kGraphics = 200;

struct Page
{
    Page()
    {
        layout->setScope(QStringLiteral("Entry"));
        page = layout->addBlankPage();
        for (int i = 0; i < kGraphics; ++i) {
            ILGraphic::Ptr text = ILResolvableGraphic::make();
            text->setBounds(QRectF(20 + (i % 5) * 110, 20 + (i / 5) * 19, 100, 16));
            text->setPlainText(QStringLiteral("Line item %1 of the page").arg(i + 1));
            page->addGraphic(text);
        }
        layout->undoManager()->removeAllActions();
        canvas = ILCanvas::makeInScrollArea(scrollArea);
        scrollArea->resize(1000, 900);
        canvas->setUndoManager(layout->undoManager());
        canvas->setGraphics({ page });
        scrollArea->show();
        QApplication::processEvents();
    }
    ~Page() { delete scrollArea; }

    void mouse(QEvent::Type type, const QPointF &point, Qt::MouseButton button, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, point, canvas->mapToGlobal(point), button, buttons, Qt::NoModifier);
        QApplication::sendEvent(canvas, &event);
    }

    std::shared_ptr<ILLayout> layout = ILLayout::make();
    ILLayout::PagePtr page;
    QScrollArea *scrollArea = nullptr;
    ILCanvas *canvas = nullptr;
};

void DragOneGraphic(benchmark::State &state)
{
    Page page;
    const ILGraphic &dragged = *page.page->graphics()[kGraphics / 2];
    QPointF point = page.canvas->rectForGraphic(dragged).center();
    page.mouse(QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton);
    double step = 3;
    int moves = 0;
    for (auto _ : state) {
        // Back and forth across the page, so it passes other graphics' edges and snaps on the way.
        if (++moves % 100 == 0)
            step = -step;
        point += QPointF(step, 1.5 * (step > 0 ? 1 : -1));
        page.mouse(QEvent::MouseMove, point, Qt::NoButton, Qt::LeftButton);
        QApplication::processEvents();
    }
    page.mouse(QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
}

void MoveAllGraphics(benchmark::State &state)
{
    Page page;
    page.canvas->selectAll();
    QApplication::processEvents();
    int steps = 0;
    for (auto _ : state) {
        QKeyEvent key(QEvent::KeyPress, (steps++ % 2) ? Qt::Key_Left : Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(page.canvas, &key);
        QApplication::processEvents();
    }
    state.counters["undo_steps_per_key"] = double(page.layout->undoManager()->undoCount()) / steps;
}

} // namespace

BENCHMARK(DragOneGraphic)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MoveAllGraphics)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
