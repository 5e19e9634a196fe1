// Draws the graphics' texts on the canvas as they print, except that each placeholder shows as a token
// with its title (printed, it has its value in its place). Texts without placeholders go through the
// printing code itself. Keeps the tokens' cells between paints; owned by the canvas; main thread only.
#pragma once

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

    // Draws `text` into `interior` (laid out at its width, centred vertically) as the layout engine
    // does; `painter`'s device should have 72 dpi.
    void draw(const AttributedString &text, const QRectF &interior, QPainter &painter);
    // `text` laid out at `width` on the 72-dpi device, placeholders as tokens.
    std::unique_ptr<QTextDocument> layOut(const AttributedString &text, double width);

private:
    PlaceholderTokenRenderer m_renderer;
};
