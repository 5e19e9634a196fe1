// Draws the graphics' texts on the canvas as they print, except that each placeholder shows as a token
// with its title (printed, it has its value in its place). Texts without placeholders go through the
// printing code itself. Keeps the texts' layouts and the tokens' cells between paints, so a text is laid
// out again only when its text (fonts included) or its width changes; owned by the canvas; main thread
// only.
#pragma once

#include "Platform/Text/TextLayout.h"
#include "ViewsAndControls/Placeholders/PlaceholderTokenRenderer.h"

#include <QRectF>

#include <memory>

class AttributedString;
class QPainter;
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

private:
    void showTokens(QTextDocument &document);

    PlaceholderTokenRenderer m_renderer;
    TextLayout::Cache m_printedLayouts;
    TextLayout::Cache m_tokenLayouts;
};
