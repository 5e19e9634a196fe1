/*
 * Draws a table area and, when the table sits on a page of a layout, previews that layout's
 * visible row templates inside it. The rows are placed one below another from the table's top and
 * clipped to the table's interior. Each change of bounds is reported to the owning layout.
 */
#include "Layout/Pages/ILTableGraphic.h"

#include "Layout/Document/ILLayout.h"
#include "Layout/Graphics/ILGraphicCoding.h"
#include "Layout/Pages/ILPageGraphic.h"
#include "Layout/Pages/ILTableRowGraphic.h"

#include <QPainter>

std::shared_ptr<ILTableGraphic> ILTableGraphic::makeWithScope(const QString &scope)
{
    auto table = std::make_shared<ILTableGraphic>();
    table->setScope(scope);
    table->setShouldDrawEditingFrame(true);
    return table;
}

ILGraphic::Ptr ILTableGraphic::makeCopy() const
{
    return ILGraphicCoding::copy(*this);
}

void ILTableGraphic::setBounds(const QRectF &bounds)
{
    ILResolvableGraphic::setBounds(bounds);
    // Only a table whose parent is a page has a layout, so a hidden or detached table changes only
    // itself.
    if (ILLayout *owner = layout())
        owner->tableDidChangeBounds(*this);
}

void ILTableGraphic::drawGraphic(ILDrawingContext &context)
{
    ILResolvableGraphic::drawGraphic(context);
    drawRows(context);
}

void ILTableGraphic::drawRows(ILDrawingContext &context)
{
    const ILLayout *owner = layout();
    if (!owner)
        return;
    QPainter &painter = context.painter;
    painter.save();
    painter.setClipRect(interiorBounds(), Qt::IntersectClip);
    double y = bounds().y();
    for (const auto &row : owner->rows()) {
        if (row->isHidden())
            continue;
        const QRectF rowBounds = row->drawingBounds();
        painter.save();
        // Shifts the painter so the top-left of the row's drawing bounds lands half a point right
        // of the table's left edge, at the current y.
        painter.translate(bounds().x() + 0.5 - rowBounds.x(), y - rowBounds.y());
        const bool frame = row->shouldDrawEditingFrame();
        // The frame is off for the preview and restored afterwards, so the row keeps its frame
        // setting for the rows page.
        row->setShouldDrawEditingFrame(false);
        row->drawGraphic(context);
        row->setShouldDrawEditingFrame(frame);
        painter.restore();
        // With rows 20 and 30 high, the second row starts 20 below the table's top and the third
        // starts 50 below it. Hidden rows take no space.
        y += rowBounds.height();
    }
    painter.restore();
}

ILLayout *ILTableGraphic::layout() const
{
    // A table whose parent is missing or is not a page has no layout.
    const auto *page = dynamic_cast<const ILPageGraphic *>(parent());
    return page ? page->layout() : nullptr;
}
