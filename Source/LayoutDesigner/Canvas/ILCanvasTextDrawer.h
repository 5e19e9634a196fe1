// Draws the graphics' texts on the canvas as they print, except that each placeholder shows as a token
// with its title (printed, it has its value in its place). Texts without placeholders go through the
// printing code itself. A token is as high as its font's line, and narrower than its title where the
// title would make its paragraph take more lines, or reach further, than the shortest value would: the
// title is then elided, so tokens stay inside the box their values print in. Keeps the texts' layouts and the tokens' cells between paints, so a text is laid
// out again only when its text (fonts included) or its width changes; owned by the canvas; main thread
// only.
#pragma once

#include "Platform/Text/TextLayout.h"
#include "ViewsAndControls/Placeholders/PlaceholderTokenRenderer.h"

#include <QRectF>

#include <memory>

class AttributedString;
class QPainter;
class QTextBlock;
class QTextDocument;

class ILCanvasTextDrawer
{
public:
    ILCanvasTextDrawer();
    ~ILCanvasTextDrawer();
    ILCanvasTextDrawer(const ILCanvasTextDrawer &) = delete;
    ILCanvasTextDrawer &operator=(const ILCanvasTextDrawer &) = delete;

    // The layouts of the texts as they print; the canvas measures and paints in a scope over them.
    TextLayout::Cache &printedLayouts() { return m_printedLayouts; }

    // Draws `text` into `interior` (laid out at its width, centred vertically) as the layout engine
    // does, unless nothing of it would fall into `visible` (in `painter`'s device coordinates);
    // `painter`'s device should have 72 dpi.
    void draw(const AttributedString &text, const QRectF &interior, QPainter &painter, const QRectF &visible);
    // `text` laid out at `width` on the 72-dpi device, placeholders as tokens.
    std::unique_ptr<QTextDocument> layOut(const AttributedString &text, double width);
    // The placeholder whose token lies under `point` when `text` is drawn into `interior`; null if none.
    std::shared_ptr<ILPlaceholder> placeholderAt(const AttributedString &text, const QRectF &interior,
                                                 const QPointF &point);

private:
    void showTokens(QTextDocument &document);
    void fitTokens(QTextDocument &document, const QTextBlock &block);

    PlaceholderTokenRenderer m_renderer;
    TextLayout::Cache m_printedLayouts;
    TextLayout::Cache m_tokenLayouts;
};
