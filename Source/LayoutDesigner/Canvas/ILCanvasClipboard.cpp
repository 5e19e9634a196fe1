/*
 * Implements copy and paste of graphics for the canvas. Copy filters the selected top graphics,
 * archives them under the graphic array pasteboard type, remembers them and sets the paste count
 * to 0. Paste unarchives a fresh set, shifts each graphic by the offset times the count, keeps it
 * inside the container and adds it. The remembered graphics steer pasteTarget, so a copied
 * container receives its copies beside it rather than inside.
 */
#include "LayoutDesigner/Canvas/ILCanvasClipboard.h"

#include "Layout/Document/ILLayout.h"
#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Archive/KeyedUnarchiver.h"

#include <QMimeData>

#include <algorithm>

std::vector<ILGraphic *> ILCanvasClipboard::copyableGraphics(const std::vector<ILGraphic *> &topGraphics)
{
    std::vector<ILGraphic *> graphics;
    std::copy_if(topGraphics.begin(), topGraphics.end(), std::back_inserter(graphics),
                 [](const ILGraphic *graphic) { return !graphic->isLocked() && graphic->isSelectable(); });
    return graphics;
}

QByteArray ILCanvasClipboard::archivedGraphics(const std::vector<ILGraphic *> &graphics, Error *error)
{
    ILLayout::ensureArchiveClassesRegistered();
    QVariantList list;
    for (ILGraphic *graphic : graphics)
        list.append(QVariant::fromValue(ArchivablePtr(graphic->shared_from_this())));
    return KeyedArchiver::archivedData(QVariant(list), error);
}

std::vector<ILGraphic::Ptr> ILCanvasClipboard::graphicsFromArchive(const QByteArray &data, Error *error)
{
    ILLayout::ensureArchiveClassesRegistered();
    KeyedUnarchiver unarchiver(data);
    const QList<ILGraphic::Ptr> list = unarchiver.decodeArrayOfObjects<ILGraphic>(KeyedUnarchiver::rootKey());
    if (!unarchiver.finish(error))
        return {};
    return { list.begin(), list.end() };
}

// Shrinking before moving keeps each clamp's upper bound at 0 or more, as std::clamp needs.
// Example: size 100×80 and rect (90,10,30,100) give size 30×80, left clamped to [0,70] becomes 70,
// top clamped to [0,0] becomes 0, so the result is (70,0,30,80).
QRectF ILCanvasClipboard::rectClampedToSize(const QSizeF &size, const QRectF &rect)
{
    QRectF clamped(rect.topLeft(), QSizeF(std::min(rect.width(), size.width()), std::min(rect.height(), size.height())));
    clamped.moveLeft(std::clamp(clamped.left(), 0.0, size.width() - clamped.width()));
    clamped.moveTop(std::clamp(clamped.top(), 0.0, size.height() - clamped.height()));
    return clamped;
}

bool ILCanvasClipboard::copy(const std::vector<ILGraphic *> &topGraphics, QMimeData &pasteboard)
{
    const std::vector<ILGraphic *> graphics = copyableGraphics(topGraphics);
    if (graphics.empty())
        return false;
    const QByteArray data = archivedGraphics(graphics);
    if (data.isEmpty())
        return false;
    pasteboard.setData(ILGraphic::kArrayPasteboardType, data);
    // Starting at 0 makes the first paste after a copy raise the count to 1, an offset of 5.
    m_pasteCount = 0;
    m_pasteboardGraphics.clear();
    for (ILGraphic *graphic : graphics)
        m_pasteboardGraphics.push_back(graphic->shared_from_this());
    return true;
}

ILGraphic *ILCanvasClipboard::pasteTarget(ILGraphic *lastSelected) const
{
    if (!lastSelected)
        return nullptr;
    ILGraphic *target = lastSelected->containerGraphicForDrag(false);
    const bool justCopied = target
        && std::any_of(m_pasteboardGraphics.begin(), m_pasteboardGraphics.end(),
                       [target](const ILGraphic::Ptr &graphic) { return graphic.get() == target; });
    // If the container is itself one of the remembered graphics, its parent's container is used
    // instead. A pasted copy of that container then lands beside it, not inside it.
    if (justCopied && target->parent()) {
        if (ILGraphic *outer = target->parent()->containerGraphicForDrag(false))
            target = outer;
    }
    return target;
}

std::vector<ILGraphic::Ptr> ILCanvasClipboard::paste(const QMimeData &pasteboard, ILGraphic &container,
                                                     const ShouldPaste &shouldPaste)
{
    if (!pasteboard.hasFormat(ILGraphic::kArrayPasteboardType))
        return {};
    std::vector<ILGraphic::Ptr> graphics = graphicsFromArchive(pasteboard.data(ILGraphic::kArrayPasteboardType));
    if (graphics.empty())
        return {};
    // After a reset the count goes from -1 to 0, so there is no offset. After a copy it goes to 1,
    // then 2, giving offsets of 5 and 10.
    ++m_pasteCount;
    const double offset = kPasteOffset * m_pasteCount;
    std::vector<ILGraphic::Ptr> added;
    for (const ILGraphic::Ptr &graphic : graphics) {
        // Not yet in the tree: its bounds change without undo, and adding it is the undoable step.
        graphic->setBounds(rectClampedToSize(container.size(), graphic->bounds().translated(offset, offset)));
        // The callback sees the shifted, clamped bounds. A rejected graphic is skipped but is
        // still remembered below.
        if (shouldPaste && !shouldPaste(*graphic, container))
            continue;
        container.addGraphic(graphic);
        added.push_back(graphic);
    }
    m_pasteboardGraphics = std::move(graphics);
    return added;
}

void ILCanvasClipboard::reset()
{
    m_pasteCount = -1;
}
