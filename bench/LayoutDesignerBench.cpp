// The layout designer's canvas over a page of 200 text graphics, offscreen at 1000 by 900 points, the
// texts plain (argument 0) or each with a placeholder drawn as a token (argument 1, as the shipped layouts
// have them):
// - DragOneGraphic times one mouse move of a graphic being dragged, from the event to the end of the
//   repaint it causes (the goal: under 16 ms, so a drag keeps 60 frames a second);
// - MoveAllGraphics times one arrow key with every graphic selected, the move and its repaint, one undo
//   step (goal: under 50 ms);
// - BareQtDragOneText is their floor: a plain widget painting 200 texts with QPainter, one of them moved
//   per iteration and the rectangles it leaves and enters repainted.
// Each counts the paint events per iteration, so a case that paints nothing shows it.
#include "Layout/Document/ILLayout.h"
#include "Layout/Placeholders/PlaceholderAttachments.h"
#include "LayoutDesigner/Canvas/ILCanvas.h"
#include "Platform/Undo/UndoManager.h"

#include "WidgetBenchmarks.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <benchmark/benchmark.h>

namespace {

constexpr int kGraphics = 200;

QRectF cell(int i)
{
    return { 20.0 + (i % 5) * 110, 20.0 + (i / 5) * 19, 100, 16 };
}

// Paint events received by a widget.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

struct Page
{
    explicit Page(bool placeholders)
    {
        layout->setScope(QStringLiteral("Entry"));
        page = layout->addBlankPage();
        TextAttributes attributes;
        attributes.fontFamily = QStringLiteral("Helvetica");
        attributes.fontSize = 9;
        const auto number = ILPlaceholder::placeholderWithKeyPath(QStringLiteral("nr"), QStringLiteral("entry"));
        for (int i = 0; i < kGraphics; ++i) {
            ILGraphic::Ptr text = ILResolvableGraphic::make();
            text->setBounds(cell(i));
            AttributedString words(QStringLiteral("Line item %1 ").arg(i + 1), attributes);
            if (placeholders)
                words.append(PlaceholderAttachments::attributedStringWithPlaceholder(*number, attributes));
            text->setAttributedText(words);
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

// Back and forth across the page, so the dragged thing passes other edges (and snaps on the way).
struct Zigzag
{
    QPointF next()
    {
        if (++moves % 100 == 0)
            step = -step;
        return { step, 1.5 * (step > 0 ? 1 : -1) };
    }
    double step = 3;
    int moves = 0;
};

void DragOneGraphic(benchmark::State &state)
{
    Page page(state.range(0) != 0);
    const PaintCounter counter(page.canvas);
    const ILGraphic &dragged = *page.page->graphics()[kGraphics / 2];
    QPointF point = page.canvas->rectForGraphic(dragged).center();
    page.mouse(QEvent::MouseButtonPress, point, Qt::LeftButton, Qt::LeftButton);
    QApplication::processEvents();
    const int before = counter.paints;
    Zigzag zigzag;
    for (auto _ : state) {
        point += zigzag.next();
        page.mouse(QEvent::MouseMove, point, Qt::NoButton, Qt::LeftButton);
        QApplication::processEvents();
    }
    state.counters["paints_per_move"] = double(counter.paints - before) / double(state.iterations());
    page.mouse(QEvent::MouseButtonRelease, point, Qt::LeftButton, Qt::NoButton);
}

void MoveAllGraphics(benchmark::State &state)
{
    Page page(state.range(0) != 0);
    const PaintCounter counter(page.canvas);
    page.canvas->selectAll();
    QApplication::processEvents();
    const int before = counter.paints;
    int steps = 0;
    for (auto _ : state) {
        QKeyEvent key(QEvent::KeyPress, (steps++ % 2) ? Qt::Key_Left : Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(page.canvas, &key);
        QApplication::processEvents();
    }
    state.counters["undo_steps_per_key"] = double(page.layout->undoManager()->undoCount()) / steps;
    state.counters["paints_per_key"] = double(counter.paints - before) / steps;
}

// 200 texts drawn with QPainter alone, one of them movable.
class BareTexts : public QWidget
{
public:
    BareTexts()
    {
        for (int i = 0; i < kGraphics; ++i)
            rects.push_back(cell(i));
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(1000, 900);
    }
    void move(int index, const QPointF &by)
    {
        const QRectF old = rects[size_t(index)];
        rects[size_t(index)].translate(by);
        update(old.united(rects[size_t(index)]).toAlignedRect().adjusted(-2, -2, 2, 2));
    }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QPainter painter(this);
        painter.fillRect(event->rect(), Qt::white);
        painter.setFont(QFont(QStringLiteral("Helvetica"), 9));
        for (size_t i = 0; i < rects.size(); ++i) {
            if (rects[i].intersects(event->rect()))
                painter.drawText(rects[i], Qt::TextWordWrap, QStringLiteral("Line item %1").arg(i + 1));
        }
    }

private:
    std::vector<QRectF> rects;
};

void BareQtDragOneText(benchmark::State &state)
{
    BareTexts widget;
    widget.show();
    QApplication::processEvents();
    const PaintCounter counter(&widget);
    Zigzag zigzag;
    for (auto _ : state) {
        widget.move(kGraphics / 2, zigzag.next());
        QApplication::processEvents();
    }
    state.counters["paints_per_move"] = double(counter.paints) / double(state.iterations());
}

} // namespace

BENCHMARK(DragOneGraphic)->ArgName("placeholders")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(MoveAllGraphics)->ArgName("placeholders")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BareQtDragOneText)->Unit(benchmark::kMillisecond)->UseRealTime();

int main(int argc, char **argv)
{
    return runWidgetBenchmarks(argc, argv);
}
