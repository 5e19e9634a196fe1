/*
 * Keeps the canvas selection as held graphics and their index paths, in the same sorted order, so
 * entry i of one matches entry i of the other. Every select and deselect call builds a full path
 * list and passes it through setSelectionIndexPaths. That method resolves the paths through the
 * geometry, applies the selectable and locked rules, and has the old and new frames repainted.
 * rebuild() takes the paths anew after the tree changes.
 */
#include "LayoutDesigner/Canvas/ILCanvasSelection.h"

#include <algorithm>

namespace {

// Strict prefix: [0,2] is a prefix of [0,2,1] but not of itself.
bool isPrefix(const ILIndexPath &prefix, const ILIndexPath &path)
{
    return prefix.size() < path.size() && std::equal(prefix.begin(), prefix.end(), path.begin());
}

} // namespace

ILCanvasSelection::ILCanvasSelection(const ILCanvasGeometry &geometry)
    : m_geometry(geometry)
{ }

std::vector<ILGraphic *> ILCanvasSelection::selectedGraphicPointers() const
{
    std::vector<ILGraphic *> graphics;
    graphics.reserve(m_graphics.size());
    for (const ILGraphic::Ptr &graphic : m_graphics)
        graphics.push_back(graphic.get());
    return graphics;
}

bool ILCanvasSelection::isGraphicSelected(const ILGraphic *graphic) const
{
    return std::any_of(m_graphics.begin(), m_graphics.end(),
                       [graphic](const ILGraphic::Ptr &selected) { return selected.get() == graphic; });
}

bool ILCanvasSelection::setSelectionIndexPaths(QList<ILIndexPath> paths)
{
    // Sorting and dropping duplicates lets Extend re-add paths already selected, and fixes the
    // order in which they are stored.
    std::sort(paths.begin(), paths.end());
    paths.erase(std::unique(paths.begin(), paths.end()), paths.end());
    std::vector<ILGraphic::Ptr> selectable;
    std::vector<ILGraphic::Ptr> unlocked;
    for (const ILIndexPath &path : paths) {
        ILGraphic *graphic = m_geometry.graphicAtIndexPath(path);
        // Missing or unselectable graphics are skipped, not treated as a failure.
        if (!graphic || !graphic->isSelectable())
            continue;
        selectable.push_back(graphic->shared_from_this());
        if (!graphic->isLocked())
            unlocked.push_back(selectable.back());
    }
    // A locked graphic is only ever selected alone, and only when nothing unlocked is asked for.
    std::vector<ILGraphic::Ptr> chosen;
    if (!unlocked.empty())
        chosen = std::move(unlocked);
    else if (!selectable.empty())
        chosen = { selectable.back() };
    // The same graphics in the same order leave nothing to repaint, so the answer is false.
    if (chosen == m_graphics)
        return false;

    // Invalidating both before and after the swap repaints the frames that go as well as those
    // that appear.
    if (m_invalidate) {
        for (const ILGraphic::Ptr &graphic : m_graphics)
            m_invalidate(*graphic);
    }
    m_graphics = std::move(chosen);
    m_paths = indexPathsForGraphics(selectedGraphicPointers());
    if (m_invalidate) {
        for (const ILGraphic::Ptr &graphic : m_graphics)
            m_invalidate(*graphic);
    }
    return true;
}

bool ILCanvasSelection::clearSelection()
{
    // An already empty selection answers false without resolving anything.
    return !m_paths.isEmpty() && setSelectionIndexPaths({});
}

bool ILCanvasSelection::selectGraphicsAtIndexPaths(const QList<ILIndexPath> &paths, Mode mode)
{
    // Duplicates that Extend brings in are removed by setSelectionIndexPaths.
    QList<ILIndexPath> all = mode == Mode::Extend ? m_paths : QList<ILIndexPath>();
    all.append(paths);
    return setSelectionIndexPaths(std::move(all));
}

bool ILCanvasSelection::selectGraphics(const std::vector<ILGraphic *> &graphics, Mode mode)
{
    return selectGraphicsAtIndexPaths(indexPathsForGraphics(graphics), mode);
}

bool ILCanvasSelection::deselectGraphicsAtIndexPaths(const QList<ILIndexPath> &paths)
{
    QList<ILIndexPath> rest = m_paths;
    rest.removeIf([&paths](const ILIndexPath &path) { return paths.contains(path); });
    return setSelectionIndexPaths(std::move(rest));
}

bool ILCanvasSelection::deselectGraphics(const std::vector<ILGraphic *> &graphics)
{
    return deselectGraphicsAtIndexPaths(indexPathsForGraphics(graphics));
}

bool ILCanvasSelection::rebuild()
{
    std::vector<std::pair<ILIndexPath, ILGraphic::Ptr>> kept;
    for (const ILGraphic::Ptr &graphic : m_graphics) {
        // An empty path means the graphic left the canvas, so it is dropped here.
        ILIndexPath path = m_geometry.indexPathForGraphic(graphic.get());
        if (!path.isEmpty())
            kept.emplace_back(std::move(path), graphic);
    }
    std::sort(kept.begin(), kept.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<ILGraphic::Ptr> graphics;
    QList<ILIndexPath> paths;
    for (auto &[path, graphic] : kept) {
        paths.append(std::move(path));
        graphics.push_back(std::move(graphic));
    }
    // A graphic whose path moved but whose place in the list did not makes the answer true without
    // a repaint.
    const bool changed = graphics != m_graphics || paths != m_paths;
    if (m_invalidate && graphics != m_graphics) {
        for (const ILGraphic::Ptr &graphic : graphics)
            m_invalidate(*graphic);
    }
    m_graphics = std::move(graphics);
    m_paths = std::move(paths);
    return changed;
}

std::vector<ILGraphic *> ILCanvasSelection::selectedTopGraphics() const
{
    std::vector<ILGraphic *> top;
    const ILIndexPath *kept = nullptr;
    // Relies on the sorted paths putting each graphic's descendants right after it: for example,
    // [0], [0,1], [2] keeps [0] and [2].
    for (qsizetype i = 0; i < m_paths.size(); ++i) {
        if (kept && isPrefix(*kept, m_paths[i]))
            continue;
        kept = &m_paths[i];
        // m_graphics and m_paths run in parallel, so index i picks the matching graphic.
        top.push_back(m_graphics[size_t(i)].get());
    }
    return top;
}

QList<ILIndexPath> ILCanvasSelection::indexPathsForGraphics(const std::vector<ILGraphic *> &graphics) const
{
    QList<ILIndexPath> paths;
    for (const ILGraphic *graphic : graphics) {
        ILIndexPath path = m_geometry.indexPathForGraphic(graphic);
        if (!path.isEmpty())
            paths.append(std::move(path));
    }
    return paths;
}
