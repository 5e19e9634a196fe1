/*
 * Aligns graphics by choosing a reference graphic with the virtual compare and moving every other
 * graphic with the virtual alignRect; each subclass supplies one edge. The base defaults keep the
 * last graphic as the reference and leave rectangles unmoved. Positions are compared in one root's
 * coordinates and written back in each graphic's parent coordinates.
 */
#include "Layout/Geometry/ILAlignment.h"

#include "Layout/Graphics/ILGraphic.h"

std::unique_ptr<ILAlignment> ILAlignment::leftAlignment()
{
    return std::make_unique<ILLeftAlignment>();
}

std::unique_ptr<ILAlignment> ILAlignment::rightAlignment()
{
    return std::make_unique<ILRightAlignment>();
}

std::unique_ptr<ILAlignment> ILAlignment::topAlignment()
{
    return std::make_unique<ILTopAlignment>();
}

std::unique_ptr<ILAlignment> ILAlignment::bottomAlignment()
{
    return std::make_unique<ILBottomAlignment>();
}

void ILAlignment::alignGraphics(const std::vector<ILGraphic *> &graphics) const
{
    if (graphics.empty())
        return;
    // Rectangles under different parents are compared on the scale of one root. The reference
    // changes only for a candidate strictly further towards the edge, so ties keep the earlier
    // choice. For example, left edges at 10, 30 and 20 select the graphic at 10.
    ILGraphic *root = graphics.back()->root();
    const auto rectOf = [root](const ILGraphic *graphic) {
        return root->convertRectFromGraphic(graphic->bounds(), graphic->parent());
    };
    ILGraphic *reference = graphics.back();
    for (ILGraphic *graphic : graphics) {
        if (compare(rectOf(reference), rectOf(graphic)))
            reference = graphic;
    }
    const QRectF target = rectOf(reference);
    for (ILGraphic *graphic : graphics) {
        if (graphic == reference)
            continue;
        // The aligned rectangle goes back into the parent's coordinates before the parent's size
        // bounds it. A graphic without a parent is not bounded.
        QRectF rect = root->convertRectToGraphic(alignRect(rectOf(graphic), target), graphic->parent());
        if (const ILGraphic *parent = graphic->parent())
            rect = rectConstrainedToSize(parent->width(), parent->height(), rect);
        graphic->setBounds(rect);
    }
}

bool ILAlignment::compare(const QRectF &, const QRectF &) const
{
    return false;
}

QRectF ILAlignment::alignRect(const QRectF &rect, const QRectF &) const
{
    return rect;
}

QRectF ILAlignment::rectConstrainedToSize(double width, double height, const QRectF &rect)
{
    QRectF result = rect;
    // Example: in a 100-wide parent, x 80 with width 30 becomes x 70. A 120-wide rectangle ends at
    // x -20, because the right-edge step runs last.
    if (result.x() < 0)
        result.moveLeft(0);
    if (result.y() < 0)
        result.moveTop(0);
    if (result.x() + result.width() > width)
        result.moveLeft(width - result.width());
    if (result.y() + result.height() > height)
        result.moveTop(height - result.height());
    return result;
}

bool ILLeftAlignment::compare(const QRectF &reference, const QRectF &candidate) const
{
    return reference.x() > candidate.x();
}

QRectF ILLeftAlignment::alignRect(const QRectF &rect, const QRectF &target) const
{
    return QRectF(target.x(), rect.y(), rect.width(), rect.height());
}

bool ILRightAlignment::compare(const QRectF &reference, const QRectF &candidate) const
{
    return candidate.x() + candidate.width() > reference.x() + reference.width();
}

QRectF ILRightAlignment::alignRect(const QRectF &rect, const QRectF &target) const
{
    // With the target's right edge at 100 and a width of 30, x becomes 70.
    return QRectF(target.x() + target.width() - rect.width(), rect.y(), rect.width(), rect.height());
}

bool ILTopAlignment::compare(const QRectF &reference, const QRectF &candidate) const
{
    return reference.y() > candidate.y();
}

QRectF ILTopAlignment::alignRect(const QRectF &rect, const QRectF &target) const
{
    return QRectF(rect.x(), target.y(), rect.width(), rect.height());
}

bool ILBottomAlignment::compare(const QRectF &reference, const QRectF &candidate) const
{
    return candidate.y() + candidate.height() > reference.y() + reference.height();
}

QRectF ILBottomAlignment::alignRect(const QRectF &rect, const QRectF &target) const
{
    return QRectF(rect.x(), target.y() + target.height() - rect.height(), rect.width(), rect.height());
}
