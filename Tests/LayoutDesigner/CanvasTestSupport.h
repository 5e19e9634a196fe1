// A small canvas for the designer's tests: one page (a graphic that takes children) 600 by 800 points,
// with boxes added as a test needs them, shown in a canvas model exactly as wide as the page, so the
// page starts at (0, 30) on the canvas. The undo manager is attached once the tree is built.
#pragma once

#include "Layout/Graphics/ILResolvableGraphic.h"
#include "LayoutDesigner/Canvas/ILCanvasModel.h"
#include "Platform/Undo/UndoManager.h"

#include <QImage>
#include <QMimeData>

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace CanvasTestSupport {

// Where the page's origin lies on the canvas.
inline const QPointF kPageOffset(0, 30);

inline ILGraphic::Ptr addBox(ILGraphic &parent, const QRectF &bounds, bool locked = false)
{
    ILGraphic::Ptr box = ILResolvableGraphic::make();
    box->setBounds(bounds);
    box->setLocked(locked);
    parent.addGraphic(box);
    return box;
}

// Pixels of `image` within `area` in the fill of key-path placeholder tokens.
inline int tokenPixels(const QImage &image, const QRect &area)
{
    const QColor fill = QColor::fromRgbF(0.871f, 0.906f, 0.973f);
    int count = 0;
    for (int y = std::max(area.top(), 0); y <= std::min(area.bottom(), image.height() - 1); ++y) {
        for (int x = std::max(area.left(), 0); x <= std::min(area.right(), image.width() - 1); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - fill.red()) <= 2 && std::abs(pixel.green() - fill.green()) <= 2
                && std::abs(pixel.blue() - fill.blue()) <= 2)
                ++count;
        }
    }
    return count;
}

struct Canvas
{
    Canvas()
    {
        page->setBounds(QRectF(0, 0, 600, 800));
        model.geometry().setFrameWidth(600);
        model.setGraphics({ page });
    }
    // Starts registering undo for every later change.
    void attachUndo()
    {
        page->setUndoManager(&undo);
        model.setUndoManager(&undo);
    }
    // A point given in the page's coordinates, on the canvas.
    static QPointF onCanvas(const QPointF &pagePoint) { return pagePoint + kPageOffset; }

    UndoManager undo;
    ILGraphic::Ptr page = ILResolvableGraphic::make();
    ILCanvasModel model;
    QMimeData pasteboard;
};

} // namespace CanvasTestSupport
