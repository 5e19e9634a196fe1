// The graphics selected on the canvas, kept both as graphics (held, so a removed graphic stays alive
// while selected) and as their index paths, in index-path order. The rule: only selectable graphics are
// selected, a locked one only alone. After every structural change (delete, paste, reorder, undo, redo)
// the owner calls rebuild(), which drops the graphics no longer on the canvas and takes the paths anew,
// so a stale path never names a sibling that moved into its place. Owned by the canvas model; main
// thread only.
#pragma once

#include "LayoutDesigner/Canvas/ILCanvasGeometry.h"

#include <functional>
#include <vector>

class ILCanvasSelection
{
public:
    enum class Mode { Replace, Extend };
    // Told of each graphic whose selection frame appears or goes, so its area is painted again.
    using InvalidateGraphic = std::function<void(const ILGraphic &graphic)>;

    explicit ILCanvasSelection(const ILCanvasGeometry &geometry);
    void setInvalidateGraphic(InvalidateGraphic invalidate) { m_invalidate = std::move(invalidate); }

    const std::vector<ILGraphic::Ptr> &selectedGraphics() const { return m_graphics; }
    std::vector<ILGraphic *> selectedGraphicPointers() const;
    const QList<ILIndexPath> &selectionIndexPaths() const { return m_paths; }
    bool isEmpty() const { return m_graphics.empty(); }
    bool isGraphicSelected(const ILGraphic *graphic) const;
    ILGraphic *lastSelectedGraphic() const { return m_graphics.empty() ? nullptr : m_graphics.back().get(); }

    // Each answers whether the selected graphics changed.
    bool setSelectionIndexPaths(QList<ILIndexPath> paths);
    bool clearSelection();
    bool selectGraphicsAtIndexPaths(const QList<ILIndexPath> &paths, Mode mode);
    bool selectGraphics(const std::vector<ILGraphic *> &graphics, Mode mode);
    bool deselectGraphicsAtIndexPaths(const QList<ILIndexPath> &paths);
    bool deselectGraphics(const std::vector<ILGraphic *> &graphics);
    // Drops graphics that left the canvas and renews the paths of the others.
    bool rebuild();

    // The selected graphics none of whose ancestors is selected, in selection order: what moves,
    // deletes and copies act on.
    std::vector<ILGraphic *> selectedTopGraphics() const;

private:
    QList<ILIndexPath> indexPathsForGraphics(const std::vector<ILGraphic *> &graphics) const;

    const ILCanvasGeometry &m_geometry;
    InvalidateGraphic m_invalidate;
    std::vector<ILGraphic::Ptr> m_graphics;
    QList<ILIndexPath> m_paths;
};
