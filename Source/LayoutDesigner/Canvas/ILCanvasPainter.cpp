/*
 * Paints the canvas for a dirty rectangle in two layers. The graphics are drawn into an offscreen
 * image that is filled first with the palette's Mid colour and translated so the dirty area's
 * top-left corner lands at the image origin; the image is then copied onto the widget. Selection
 * frames, handles, snapping guides, the rubber band and the drop target are drawn on top directly
 * with the widget's painter. The caller owns the image and keeps it between paints; it grows as
 * needed and is recreated only when the device pixel ratio changes.
 */
#include "LayoutDesigner/Canvas/ILCanvasPainter.h"

#include "Layout/Graphics/ILGraphic.h"
#include "LayoutDesigner/Canvas/ILCanvasModel.h"
#include "LayoutDesigner/Canvas/ILCanvasTextDrawer.h"
#include "LayoutDesigner/Canvas/ILResizeHandles.h"
#include "Platform/Text/PointDevice.h"
#include "Platform/Text/TextLayout.h"

#include <QPainter>
#include <QPalette>

#include <cmath>

namespace ILCanvasPainter {

namespace {

const QColor kSelectionColour(0, 0, 255, 204);
constexpr double kThinLine = 0.5;

void paintHandles(QPainter &painter, const ILGraphic &graphic, const QRectF &rect, const QPalette &palette)
{
    // Bit i of the mask enables handle i; for example, mask 0b101 draws handles 0 and 2.
    const int mask = graphic.handleMasks();
    for (int i = 0; i < ILResizeHandles::kHandleCount; ++i) {
        if (!(mask & (1 << i)))
            continue;
        const QRectF square = ILResizeHandles::handleRectForGraphic(ILResizeHandles::positionForIndex(i), rect);
        if (graphic.isLocked()) {
            // A locked graphic shows crosses: it can be selected, not resized.
            const QRectF inset = square.adjusted(0.5, 0.5, -0.5, -0.5);
            painter.setPen(QPen(Qt::gray, kThinLine));
            painter.drawLine(inset.topLeft(), inset.bottomRight());
            painter.drawLine(inset.topRight(), inset.bottomLeft());
        } else {
            painter.setPen(QPen(Qt::black, kThinLine));
            painter.setBrush(palette.color(QPalette::Button));
            painter.drawRect(square);
        }
    }
    // The brush is reset so that later rectangles on this painter are not filled.
    painter.setBrush(Qt::NoBrush);
}

} // namespace

void paintGraphics(QPainter &painter, const QRectF &dirty, const ILCanvasModel &model, ILCanvasTextDrawer &textDrawer)
{
    // Texts are measured while they are drawn (whether a child stays inside its parent): the layouts
    // kept between paints serve both.
    const TextLayout::ReuseScope keepLayouts(textDrawer.printedLayouts());
    // The dirty rectangle is mapped through the painter's transform and passed to the text drawer
    // as the visible area.
    const QRectF visible = painter.transform().mapRect(dirty);
    const ILCanvasGeometry &geometry = model.geometry();
    for (const ILGraphic::Ptr &root : geometry.graphics()) {
        // A root whose rectangle, grown by 2 points, misses the dirty area is skipped.
        if (!geometry.rectForGraphic(*root).adjusted(-2, -2, 2, 2).intersects(dirty))
            continue;
        painter.save();
        // Each root draws in its own coordinates; save and restore undo the translation before the
        // next root.
        painter.translate(geometry.offsetForRootGraphic(root.get()));
        ILDrawingContext context { painter, true, nullptr,
                                   [&textDrawer, &visible](const AttributedString &text, const QRectF &interior, QPainter &on) {
                                       textDrawer.draw(text, interior, on, visible);
                                   } };
        root->drawGraphic(context);
        painter.restore();
    }
}

void paint(QPainter &painter, const QRectF &dirty, const ILCanvasModel &model, const ILCanvasOverlays &overlays,
           const QPalette &palette, double devicePixelRatio, ILCanvasTextDrawer &textDrawer, QImage &bitmap)
{
    // The graphics go through a bitmap of 72 dpi: text is measured for that resolution. Its top-left
    // part as large as the area is used; what lies beyond it is left from earlier paints.
    const QRect area = dirty.toAlignedRect();
    // For example, an area 100 by 50 at ratio 2 needs 200 by 100 pixels.
    const QSize pixels = (QSizeF(area.size()) * devicePixelRatio).toSize();
    // At an unchanged ratio, the image keeps the larger of its old size and the size now needed,
    // so it never shrinks. A changed ratio allocates exactly the size needed.
    if (bitmap.width() < pixels.width() || bitmap.height() < pixels.height() || bitmap.devicePixelRatio() != devicePixelRatio) {
        bitmap = PointDevice::makeImage(bitmap.devicePixelRatio() == devicePixelRatio ? pixels.expandedTo(bitmap.size()) : pixels);
        bitmap.setDevicePixelRatio(devicePixelRatio);
    }
    {
        QPainter graphics(&bitmap);
        const QRectF used(QPointF(0, 0), QSizeF(area.size()));
        graphics.setClipRect(used);
        // Source mode replaces leftover pixels, alpha included; the graphics are then blended
        // normally on top.
        graphics.setCompositionMode(QPainter::CompositionMode_Source);
        graphics.fillRect(used, palette.color(QPalette::Mid));
        graphics.setCompositionMode(QPainter::CompositionMode_SourceOver);
        graphics.setRenderHint(QPainter::Antialiasing);
        graphics.setRenderHint(QPainter::TextAntialiasing);
        graphics.translate(-area.topLeft());
        paintGraphics(graphics, dirty, model, textDrawer);
    }
    // Only the top-left part of the image written by this paint is copied.
    painter.drawImage(QPointF(area.topLeft()), bitmap, QRectF(QPointF(0, 0), QSizeF(pixels)));

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    for (const ILGraphic::Ptr &graphic : model.selection().selectedGraphics()) {
        // Selected graphics that no longer sit below a root have no rectangle on the canvas and
        // are skipped.
        if (model.geometry().indexPathForGraphic(graphic.get()).isEmpty())
            continue;
        // Frames and handles reach as far as a selected graphic's repaint does.
        const QRectF rect = model.geometry().rectForGraphic(*graphic);
        const double reach = ILCanvasModel::kInvalidationMargin;
        if (!rect.adjusted(-reach, -reach, reach, reach).intersects(dirty))
            continue;
        painter.setPen(QPen(kSelectionColour, kThinLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(rect);
        // Handles are hidden while the graphic's text is being edited.
        if (!graphic->isEditingText())
            paintHandles(painter, *graphic, rect, palette);
    }
    // The guides run from the dirty area's top or left edge to one point past its bottom-right
    // corner.
    const QRectF bounds(QPointF(0, 0), dirty.bottomRight() + QPointF(1, 1));
    painter.setPen(QPen(kSelectionColour, kThinLine));
    // A coordinate of 0 means no guide on that axis.
    if (overlays.alignmentPoint.x() > 0)
        painter.drawLine(QPointF(overlays.alignmentPoint.x(), dirty.top()), QPointF(overlays.alignmentPoint.x(), bounds.bottom()));
    if (overlays.alignmentPoint.y() > 0)
        painter.drawLine(QPointF(dirty.left(), overlays.alignmentPoint.y()), QPointF(bounds.right(), overlays.alignmentPoint.y()));
    if (!overlays.rubberBand.isEmpty()) {
        // The rubber band is a translucent grey fill with a light outline.
        painter.fillRect(overlays.rubberBand, QColor(230, 230, 230, 128));
        painter.setPen(QPen(Qt::lightGray, kThinLine));
        painter.drawRect(overlays.rubberBand);
    }
    // The drop target is outlined in the highlight colour with a 1-point pen.
    if (overlays.dropTarget) {
        painter.setPen(QPen(palette.color(QPalette::Highlight), 1));
        painter.drawRect(model.geometry().rectForGraphic(*overlays.dropTarget));
    }
    painter.restore();
}

} // namespace ILCanvasPainter
