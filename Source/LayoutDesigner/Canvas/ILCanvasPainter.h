// How the canvas paints one dirty rectangle: the root graphics through the layout engine's own drawing
// code (the code that writes the PDF), on a 72-dpi bitmap so text is laid out as it prints (placeholders
// as tokens, through the canvas's text drawer); then, on the
// screen only, the selection frames with their handles, the snapping guides, the rubber band and the
// drop target. Stateless; main thread only.
#pragma once

#include <QPointF>
#include <QRectF>

class ILCanvasModel;
class ILCanvasTextDrawer;
class ILGraphic;
class QImage;
class QPainter;
class QPalette;

struct ILCanvasOverlays
{
    // A coordinate above 0 is drawn.
    QPointF alignmentPoint;
    QRectF rubberBand;
    const ILGraphic *dropTarget = nullptr;
};

namespace ILCanvasPainter {

// Paints the part `dirty` (canvas coordinates) of a canvas at `devicePixelRatio`. `bitmap` is the
// caller's, kept between paints and grown as needed: a new bitmap for every paint had its memory mapped
// and cleared by the system each time.
void paint(QPainter &painter, const QRectF &dirty, const ILCanvasModel &model, const ILCanvasOverlays &overlays,
           const QPalette &palette, double devicePixelRatio, ILCanvasTextDrawer &textDrawer, QImage &bitmap);
// The roots alone into `painter` (whose device should have 72 dpi).
void paintGraphics(QPainter &painter, const QRectF &dirty, const ILCanvasModel &model, ILCanvasTextDrawer &textDrawer);

} // namespace ILCanvasPainter
