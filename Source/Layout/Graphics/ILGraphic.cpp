/*
 * Implements the tree, geometry, constraint, undo and dirty-notification behaviour of ILGraphic.
 * Every size or position setter ends in setBounds, which clamps the rectangle through
 * adjustedRectToConstraints, registers the inverse with the undo manager found up the parent
 * chain, then lets the graphic rescale its children (boundsDidChangeWithOldBounds) and its parent
 * flow siblings and re-fit itself (boundsDidChangeForGraphic). Tree edits register their inverses
 * too and re-fit the parent, whose height can be tied to its children by the bottom inset. The
 * per-graphic flags m_autoresizeDisabled and m_adjustingVerticalFlow stop these callbacks from
 * re-entering one another. Dirty notifications climb to the root and are posted only when someone
 * observes it.
 */
#include "Layout/Graphics/ILGraphic.h"

#include "Layout/Geometry/BezierPathAdditions.h"
#include "Platform/Core/Assert.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Text/TextLayout.h"
#include "Platform/Undo/UndoManager.h"

#include <algorithm>

const QString ILGraphic::kDidBecomeDirtyNotification = QStringLiteral("ILGraphicBecomeDirtyNotification");
const QString ILGraphic::kGraphicKey = QStringLiteral("graphic");

namespace {

// Hit testing treats thin outlines as at least this wide, so lines can be picked.
constexpr double kMinimumHitWidth = 3.0;
// Smallest size of a shape; a line's short side is its line width.
constexpr double kMinimumSide = 10.0;
// Shortest length of a vertical or horizontal line along its long side; its other side is the line
// width.
constexpr double kMinimumLineLength = 5.0;

bool sameRect(const QRectF &a, const QRectF &b)
{
    // QRectF's operator== is fuzzy; bounds compare exactly.
    return a.x() == b.x() && a.y() == b.y() && a.width() == b.width() && a.height() == b.height();
}

} // namespace

ILGraphic::ILGraphic() = default;

// Sets only the fields whose defaults are not zero. The bottom inset becomes 0, not -1, so a
// decoded graphic without the key has its height tied to its children.
ILGraphic::ILGraphic(Blank)
    : m_selectable(false)
    , m_scaleType(0)
    , m_lineStyle(0)
    , m_bottomInset(0)
{ }

// Children are shared pointers and may outlive this graphic (undo actions hold removed children),
// so their back pointers are cleared rather than left dangling. A child already moved to another
// parent is not touched.
ILGraphic::~ILGraphic()
{
    for (const Ptr &child : m_graphics) {
        if (child->m_parent == this)
            child->m_parent = nullptr;
    }
}

// Nothing is recorded when no undo manager is found up the chain. The closure holds the graphic
// weakly, so a destroyed graphic makes its undo do nothing. weak_from_this is empty for a graphic
// not owned by a shared_ptr, so its undo never runs.
void ILGraphic::registerUndo(std::function<void(ILGraphic &)> action)
{
    UndoManager *undo = undoManager();
    if (!undo)
        return;
    std::weak_ptr<ILGraphic> weak = weak_from_this();
    undo->registerUndo(this, [weak, action = std::move(action)] {
        if (const Ptr self = weak.lock())
            action(*self);
    });
}

// The graphic's own manager wins; otherwise the nearest ancestor's, or null at the root.
UndoManager *ILGraphic::undoManager() const
{
    if (m_undoManager)
        return m_undoManager;
    return m_parent ? m_parent->undoManager() : nullptr;
}

// Tree ---------------------------------------------------------------------------------------------------

void ILGraphic::setParent(ILGraphic *parent)
{
    m_parent = parent;
    // Posted after the change, so the notification climbs through the new parent chain.
    invalidateBounds();
}

ILGraphic *ILGraphic::root()
{
    ILGraphic *graphic = this;
    while (graphic->m_parent)
        graphic = graphic->m_parent;
    return graphic;
}

bool ILGraphic::isChildOf(const ILGraphic *graphic) const
{
    for (const ILGraphic *ancestor = m_parent; ancestor; ancestor = ancestor->m_parent) {
        if (ancestor == graphic)
            return true;
    }
    return false;
}

// Compares pointers; -1 when the graphic is not a direct child.
int ILGraphic::indexOfGraphic(const ILGraphic *graphic) const
{
    for (size_t i = 0; i < m_graphics.size(); ++i) {
        if (m_graphics[i].get() == graphic)
            return int(i);
    }
    return -1;
}

void ILGraphic::insertObjectInGraphicsAtIndex(const Ptr &graphic, int index)
{
    AMBREL_ASSERT(graphic && index >= 0 && index <= int(m_graphics.size()), "graphic insertion index out of range");
    // The undo removes at the same index, and that removal registers the reinsertion, so redo
    // comes back the same way.
    registerUndo([index](ILGraphic &self) { self.removeObjectFromGraphicsAtIndex(index); });
    graphic->setParent(this);
    m_graphics.insert(m_graphics.begin() + index, graphic);
    // The parent is re-fitted because a bottom inset of 0 or more ties its height to its children.
    adjustBoundsToConstraints();
}

void ILGraphic::removeObjectFromGraphicsAtIndex(int index)
{
    AMBREL_ASSERT(index >= 0 && index < int(m_graphics.size()), "graphic removal index out of range");
    // The copy keeps the child alive after erase; the undo closure holds it strongly so it can be
    // reinserted.
    const Ptr child = m_graphics[size_t(index)];
    registerUndo([child, index](ILGraphic &self) { self.insertObjectInGraphicsAtIndex(child, index); });
    m_graphics.erase(m_graphics.begin() + index);
    child->setParent(nullptr);
    adjustBoundsToConstraints();
}

void ILGraphic::addGraphic(const Ptr &graphic)
{
    insertObjectInGraphicsAtIndex(graphic, int(m_graphics.size()));
}

void ILGraphic::removeGraphic(const ILGraphic *graphic)
{
    const int index = indexOfGraphic(graphic);
    if (index >= 0)
        removeObjectFromGraphicsAtIndex(index);
}

void ILGraphic::removeFromParent()
{
    if (m_parent)
        m_parent->removeGraphic(this);
}

void ILGraphic::removeAllGraphics()
{
    // Iterates over a copy because each removal erases from m_graphics; every removal registers
    // its own undo.
    const std::vector<Ptr> children = m_graphics;
    for (const Ptr &child : children)
        child->removeFromParent();
}

void ILGraphic::setGraphics(const std::vector<Ptr> &graphics)
{
    const std::vector<Ptr> old = m_graphics;
    registerUndo([old](ILGraphic &self) { self.setGraphics(old); });
    // Old children are detached before the new ones are attached, so a graphic in both lists keeps
    // this parent.
    for (const Ptr &child : m_graphics)
        child->setParent(nullptr);
    m_graphics = graphics;
    for (const Ptr &child : m_graphics)
        child->setParent(this);
    adjustBoundsToConstraints();
}

void ILGraphic::moveGraphicFromIndex(int from, int to)
{
    const int count = int(m_graphics.size());
    // `to` is a slot in the list before removal, 0 to count; to == count means the end. When to ==
    // from + 1 the order is left as it was.
    if (from < 0 || to < 0 || from >= count || to > count || from == to)
        return;
    const Ptr moved = m_graphics[size_t(from)];
    m_graphics.erase(m_graphics.begin() + from);
    // Example with 3 children, from 0 to 3: after erase the size is 2, insertAt = min(2, 2) = 2,
    // so the child ends up last.
    const int insertAt = std::min(to > from ? to - 1 : to, int(m_graphics.size()));
    m_graphics.insert(m_graphics.begin() + insertAt, moved);
    postDidBecomeDirtyNotificationForGraphic(*moved);
    // Undo of that move: undoFrom = 2, undoTo = 0, which puts it back first. From 2 to 0 gives
    // undoFrom 0, undoTo 3, which returns it to the end.
    const int undoFrom = from < to ? to - 1 : to;
    const int undoTo = from >= to ? from + 1 : from;
    registerUndo([undoFrom, undoTo](ILGraphic &self) { self.moveGraphicFromIndex(undoFrom, undoTo); });
}

void ILGraphic::sendGraphicBackward(const ILGraphic *graphic)
{
    const int index = indexOfGraphic(graphic);
    if (index >= 0)
        moveGraphicFromIndex(index, index - 1);
}

void ILGraphic::bringGraphicForward(const ILGraphic *graphic)
{
    const int index = indexOfGraphic(graphic);
    // index + 2 because `to` counts slots before removal: child 1 of 4 goes to 3, is inserted at
    // 2, and so moves one step towards the front. At the front, index + 2 exceeds count and the
    // move is ignored.
    if (index >= 0)
        moveGraphicFromIndex(index, index + 2);
}

void ILGraphic::sendGraphicToBack(const ILGraphic *graphic)
{
    const int index = indexOfGraphic(graphic);
    if (index >= 0)
        moveGraphicFromIndex(index, 0);
}

void ILGraphic::bringGraphicToFront(const ILGraphic *graphic)
{
    const int index = indexOfGraphic(graphic);
    if (index >= 0)
        moveGraphicFromIndex(index, int(m_graphics.size()));
}

void ILGraphic::sendBackward()
{
    if (m_parent)
        m_parent->sendGraphicBackward(this);
}

void ILGraphic::bringForward()
{
    if (m_parent)
        m_parent->bringGraphicForward(this);
}

void ILGraphic::sendToBack()
{
    if (m_parent)
        m_parent->sendGraphicToBack(this);
}

void ILGraphic::bringToFront()
{
    if (m_parent)
        m_parent->bringGraphicToFront(this);
}

void ILGraphic::enumerateGraphics(const Visitor &visitor, const QList<int> &indexPath)
{
    if (!visitor(*this, indexPath))
        return;
    // Walks a copy so the visitor may edit the tree. Paths start at {0} for the graphic walked
    // from, so its second child gets {0, 1}.
    const std::vector<Ptr> children = m_graphics;
    for (size_t i = 0; i < children.size(); ++i) {
        QList<int> childPath = indexPath;
        childPath.append(int(i));
        children[i]->enumerateGraphics(visitor, childPath);
    }
}

// Geometry -----------------------------------------------------------------------------------------------

void ILGraphic::setBounds(const QRectF &rect)
{
    // Constraints are applied before the comparison, so a change that is clamped back to the
    // current bounds does nothing and registers no undo.
    const QRectF adjusted = adjustedRectToConstraints(rect);
    if (sameRect(adjusted, m_bounds))
        return;
    // Posted once before and once after the change, so an observer sees the graphic at both its
    // old and its new bounds.
    invalidateBounds();
    const QRectF old = m_bounds;
    registerUndo([old](ILGraphic &self) { self.setBounds(old); });
    m_bounds = adjusted;
    // Children are adjusted first, then the parent hears of the change and may flow siblings and
    // re-fit itself.
    boundsDidChangeWithOldBounds(old);
    if (m_parent)
        m_parent->boundsDidChangeForGraphic(*this, old);
    invalidateBounds();
}

void ILGraphic::setX(double x)
{
    setBounds(QRectF(x, m_bounds.y(), m_bounds.width(), m_bounds.height()));
}

void ILGraphic::setY(double y)
{
    setBounds(QRectF(m_bounds.x(), y, m_bounds.width(), m_bounds.height()));
}

void ILGraphic::setWidth(double width)
{
    setBounds(QRectF(m_bounds.x(), m_bounds.y(), width, m_bounds.height()));
}

void ILGraphic::setHeight(double height)
{
    setBounds(QRectF(m_bounds.x(), m_bounds.y(), m_bounds.width(), height));
}

void ILGraphic::setOrigin(const QPointF &origin)
{
    setBounds(QRectF(origin, m_bounds.size()));
}

void ILGraphic::setSize(const QSizeF &size)
{
    setBounds(QRectF(m_bounds.topLeft(), size));
}

void ILGraphic::moveGraphicBy(double dx, double dy)
{
    setBounds(m_bounds.translated(dx, dy));
}

QRectF ILGraphic::drawingBounds() const
{
    // The stroke is centred on the bounds. With line width 2 and bounds (0,0,10,10), drawing
    // bounds are (-1,-1,12,12) and interior bounds are (1,1,8,8).
    const double half = m_lineWidth / 2;
    return m_bounds.adjusted(-half, -half, half, half);
}

QRectF ILGraphic::interiorBounds() const
{
    const double half = m_lineWidth / 2;
    return m_bounds.adjusted(half, half, -half, -half);
}

QRectF ILGraphic::textBounds() const
{
    const QRectF interior = interiorBounds();
    return TextLayout::textBounds(m_attributedText, interior, interior.width());
}

double ILGraphic::textHeightForWidth(double width) const
{
    const double interiorWidth = width - m_lineWidth;
    // An empty text answers 0 without touching the cache; the cache is keyed only on the interior
    // width, e.g. width 100 with line width 2 is measured at 98.
    if (m_attributedText.isEmpty())
        return 0;
    if (m_textCacheWidth != interiorWidth) {
        m_textCacheHeight = TextLayout::usedSize(m_attributedText, interiorWidth).height();
        m_textCacheWidth = interiorWidth;
    }
    return m_textCacheHeight;
}

QRectF ILGraphic::unionGraphicBounds() const
{
    // In this graphic's child coordinates. Empty child rectangles are skipped; with none left the
    // result is a null rectangle at (0,0).
    QRectF united;
    bool any = false;
    for (const Ptr &child : m_graphics) {
        const QRectF &rect = child->bounds();
        if (rect.isEmpty())
            continue;
        united = any ? united.united(rect) : rect;
        any = true;
    }
    return united;
}

QRectF ILGraphic::unionBoundsForGraphics(const std::vector<ILGraphic *> &graphics) const
{
    QRectF united;
    bool any = false;
    for (const ILGraphic *graphic : graphics) {
        // Each rectangle is converted from its parent's space into this graphic's. Empty
        // rectangles are not skipped, and an empty list gives a null rectangle.
        const QRectF rect = convertRectFromGraphic(graphic->bounds(), graphic->parent());
        united = any ? united.united(rect) : rect;
        any = true;
    }
    return united;
}

QSizeF ILGraphic::minSize() const
{
    return minSizeForWidth(m_bounds.width());
}

QSizeF ILGraphic::maxSize() const
{
    return maxSizeForWidth(m_bounds.width());
}

QSizeF ILGraphic::minSizeForWidth(double width) const
{
    if (m_strokeType == VerticalLine)
        return { m_lineWidth, kMinimumLineLength };
    if (m_strokeType == HorizontalLine)
        return { kMinimumLineLength, m_lineWidth };
    // Apart from lines: at least 10 points on each side and tall enough for the text plus the line
    // width. A natural-size image replaces all of this with the image size.
    QSizeF size(kMinimumSide, std::max(kMinimumSide, textHeightForWidth(width) + m_lineWidth));
    if (m_scaleType == NaturalSize && !m_image.isNull())
        size = m_image.size();
    if (m_bottomInset >= 0) {
        const QRectF children = unionGraphicBounds();
        // Example: children united at y 20 with height 30 and inset 5 give a minimum height of 55.
        // With no children the minimum is just the inset.
        size.setHeight(std::max(size.height(), children.y() + children.height() + m_bottomInset));
    }
    return size;
}

QSizeF ILGraphic::maxSizeForWidth(double width) const
{
    if (m_scaleType == NaturalSize && !m_image.isNull())
        return m_image.size();
    if (m_shouldAdjustSizeToText)
        return { kNoLimit, textHeightForWidth(width) };
    if (m_bottomInset >= 0) {
        const QRectF children = unionGraphicBounds();
        return { kNoLimit, std::max(kMinimumSide, children.y() + children.height() + m_bottomInset) };
    }
    return { kNoLimit, kNoLimit };
}

QRectF ILGraphic::adjustedRectToConstraints(const QRectF &rect) const
{
    QRectF result = rect;
    const QSizeF imageSize = m_image.size();
    // Keeps the image's aspect ratio from the width: a 200×100 image at width 50 gets height 25. A
    // zero-area image is skipped, which avoids dividing by zero.
    if (!m_image.isNull() && m_scaleType == Proportional && imageSize.width() * imageSize.height() != 0)
        result.setHeight(imageSize.height() * result.width() / imageSize.width());
    // The text is measured at the width the graphic is about to have, so a graphic that follows its
    // text gets the height of its text at its new width.
    const QSizeF minimum = minSizeForWidth(result.width());
    const QSizeF maximum = maxSizeForWidth(result.width());
    // When the minimum exceeds the maximum, the maximum wins.
    result.setWidth(std::min(maximum.width(), std::max(minimum.width(), result.width())));
    result.setHeight(std::min(maximum.height(), std::max(minimum.height(), result.height())));
    return result;
}

void ILGraphic::adjustBoundsToConstraints()
{
    // Re-applies the constraints to the current bounds. setBounds returns early when nothing
    // changes, so the notification below is still posted.
    setBounds(m_bounds);
    invalidateBounds();
}

void ILGraphic::boundsDidChangeWithOldBounds(const QRectF &oldBounds)
{
    if (m_autoresizeDisabled)
        return;
    // While set, a child's setBounds calling back into boundsDidChangeForGraphic on this graphic
    // returns at once, so scaling children does not re-fit this graphic once per child.
    m_autoresizeDisabled = true;
    updateGraphicsBoundsWithOldBounds(oldBounds);
    m_autoresizeDisabled = false;
}

void ILGraphic::updateGraphicsBoundsWithOldBounds(const QRectF &oldBounds)
{
    if (m_scalesGraphics)
        scaleGraphicsWithOldSize(oldBounds.size());
}

void ILGraphic::scaleGraphicsWithOldSize(const QSizeF &oldSize)
{
    const double oldWidth = oldSize.width();
    const double newWidth = m_bounds.width();
    if (oldWidth == newWidth || oldWidth == 0 || newWidth == 0)
        return;
    // Example: old width 200 and new width 100 give factor 2, so a child at x 40 with width 60
    // becomes x 20 with width 30. y and height are unchanged.
    const double factor = oldWidth / newWidth;
    const std::vector<Ptr> children = m_graphics;
    for (const Ptr &child : children) {
        const QRectF rect = child->bounds();
        child->setBounds(QRectF(rect.x() / factor, rect.y(), rect.width() / factor, rect.height()));
    }
}

void ILGraphic::boundsDidChangeForGraphic(ILGraphic &graphic, const QRectF &oldRect)
{
    if (m_autoresizeDisabled)
        return;
    m_autoresizeDisabled = true;
    // Only children with flow style 1 push their siblings.
    if (graphic.flowStyle() == 1)
        adjustVerticalFlowForGraphic(graphic, oldRect);
    // Runs under the flag, so this graphic's own setBounds skips rescaling its children.
    adjustBoundsToConstraints();
    m_autoresizeDisabled = false;
}

void ILGraphic::adjustVerticalFlowForGraphic(ILGraphic &graphic, const QRectF &oldBounds)
{
    if (m_adjustingVerticalFlow)
        return;
    const double oldBottom = oldBounds.y() + oldBounds.height();
    const double delta = (graphic.y() + graphic.height()) - oldBottom;
    if (delta == 0)
        return;
    m_adjustingVerticalFlow = true;
    // The moves are not undone one by one: undoing the child's change flows the siblings back.
    UndoManager *undo = undoManager();
    if (undo)
        undo->disableUndoRegistration();
    const std::vector<Ptr> children = m_graphics;
    for (const Ptr &sibling : children) {
        // Only siblings whose top is at or below the child's old bottom move. Example: a bottom
        // going from 50 to 70 moves a sibling at y 60 to 80, while one at y 40 stays.
        if (sibling.get() != &graphic && sibling->y() >= oldBottom)
            sibling->setY(sibling->y() + delta);
    }
    if (undo)
        undo->enableUndoRegistration();
    m_adjustingVerticalFlow = false;
}

QPointF ILGraphic::convertPointFromGraphic(const QPointF &point, const ILGraphic *graphic) const
{
    QPointF result = point;
    // Adds the origin of `graphic` and of each ancestor below this one, taking a point in the
    // child space of `graphic` into the child space of this graphic. When this graphic is not an
    // ancestor, it walks to the root.
    for (const ILGraphic *ancestor = graphic; ancestor && ancestor != this; ancestor = ancestor->m_parent)
        result += ancestor->origin();
    return result;
}

QPointF ILGraphic::convertPointToGraphic(const QPointF &point, const ILGraphic *graphic) const
{
    QPointF result = point;
    for (const ILGraphic *ancestor = graphic; ancestor && ancestor != this; ancestor = ancestor->m_parent)
        result -= ancestor->origin();
    return result;
}

QRectF ILGraphic::convertRectFromGraphic(const QRectF &rect, const ILGraphic *graphic) const
{
    return QRectF(convertPointFromGraphic(rect.topLeft(), graphic), rect.size());
}

QRectF ILGraphic::convertRectToGraphic(const QRectF &rect, const ILGraphic *graphic) const
{
    return QRectF(convertPointToGraphic(rect.topLeft(), graphic), rect.size());
}

bool ILGraphic::hitTest(const QPointF &point) const
{
    // Rectangles hit anywhere inside their drawing bounds; other shapes only on their path, whose
    // stroke counts as at least 3 points wide. The point is in the parent's coordinates, like the
    // bounds.
    if (m_strokeType == Rectangle)
        return drawingBounds().contains(point);
    return BezierPathQuartzUtilities::pathContainsPoint(bezierPath(), std::max(kMinimumHitWidth, m_lineWidth), point,
                                                        BezierPathQuartzUtilities::EvenOddFillStroke);
}

ILGraphic *ILGraphic::graphicAtPoint(const QPointF &point)
{
    const QPointF inner = point - origin();
    // Searches from the end of the list, the front, and tests children before the graphic itself,
    // so the frontmost deepest graphic is answered.
    for (auto it = m_graphics.rbegin(); it != m_graphics.rend(); ++it) {
        if (ILGraphic *found = (*it)->graphicAtPoint(inner))
            return found;
    }
    return hitTest(point) ? this : nullptr;
}

void ILGraphic::getGraphicsIntersectingRect(std::vector<ILGraphic *> &graphics, const QRectF &rect)
{
    // Tests bounds only, not shapes. Children are collected before their container.
    const QRectF inner = rect.translated(-origin());
    for (const Ptr &child : m_graphics)
        child->getGraphicsIntersectingRect(graphics, inner);
    if (rect.intersects(m_bounds))
        graphics.push_back(this);
}

std::vector<ILGraphic *> ILGraphic::graphicsIntersectingRect(const QRectF &rect)
{
    std::vector<ILGraphic *> graphics;
    getGraphicsIntersectingRect(graphics, rect);
    return graphics;
}

int ILGraphic::handleMasks() const
{
    // Horizontal lines and graphics sized to their text share one restricted set of handles, and
    // vertical lines another.
    if (m_strokeType == HorizontalLine || m_shouldAdjustSizeToText)
        return 24;
    if (m_strokeType == VerticalLine)
        return 66;
    return kAllHandles;
}

// Flags and state ----------------------------------------------------------------------------------------

void ILGraphic::setHidden(bool hidden)
{
    const bool old = m_hidden;
    registerUndo([old](ILGraphic &self) { self.setHidden(old); });
    m_hidden = hidden;
    invalidateBounds();
}

void ILGraphic::setLocked(bool locked)
{
    const bool old = m_locked;
    registerUndo([old](ILGraphic &self) { self.setLocked(old); });
    m_locked = locked;
    invalidateBounds();
}

void ILGraphic::setBottomInset(double inset)
{
    // Registers no undo; re-fitting applies the tie to the children at once, and any negative
    // value turns it off.
    m_bottomInset = inset;
    adjustBoundsToConstraints();
}

void ILGraphic::willStartTextEditing()
{
    m_editingText = true;
    invalidateBounds();
}

void ILGraphic::didFinishTextEditing()
{
    m_editingText = false;
    invalidateBounds();
}

// Dirty notification -------------------------------------------------------------------------------------

void ILGraphic::postDidBecomeDirtyNotificationForGraphic(ILGraphic &graphic)
{
    if (m_parent) {
        // Climbs to the root, so one observer of the root hears changes anywhere in the tree; the
        // root is the notification's object.
        m_parent->postDidBecomeDirtyNotificationForGraphic(graphic);
        return;
    }
    // A rendering changes every graphic of its own copies, which no one observes.
    NotificationCenter &center = NotificationCenter::defaultCenter();
    if (!center.isObserved(kDidBecomeDirtyNotification, this))
        return;
    center.post(kDidBecomeDirtyNotification, this,
                { { kGraphicKey, QVariant::fromValue(static_cast<void *>(&graphic)) } });
}

ILGraphic *ILGraphic::graphicFromNotification(const Notification &notification)
{
    // A raw pointer with no ownership, valid only while the graphic lives.
    return static_cast<ILGraphic *>(notification.userInfo.value(kGraphicKey).value<void *>());
}

void ILGraphic::invalidateBounds()
{
    postDidBecomeDirtyNotificationForGraphic(*this);
}

// Dragging and scripts -----------------------------------------------------------------------------------

ILGraphic *ILGraphic::containerGraphicForDrag(bool dragOffersFileNames)
{
    // The nearest graphic, starting with this one, that takes graphics, or that takes images when
    // the drag offers file names.
    for (ILGraphic *graphic = this; graphic; graphic = graphic->m_parent) {
        if (graphic->acceptsDragOperationForGraphics()
            || (dragOffersFileNames && graphic->acceptsDragOperationForImages()))
            return graphic;
    }
    return nullptr;
}

QStringList ILGraphic::attributeKeys()
{
    return { QStringLiteral("lineWidth"), QStringLiteral("image"), QStringLiteral("hidden"),
             QStringLiteral("plainText") };
}

QString ILGraphic::webScriptNameForKey(const QString &key)
{
    // Scripts see "plainText" as "text"; every other key keeps its name.
    return key == QLatin1String("plainText") ? QStringLiteral("text") : key;
}
