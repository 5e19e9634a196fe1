// Copy and paste of graphics: the pasteboard type "ILGraphicArrayPboardType" holds the keyed archive of
// the copied graphics (with their children). The n-th paste after a copy lands 5 × n points right of and
// below the copied graphics; new content on the canvas starts the count at -1, so the first paste then
// lands on the copied coordinates. A pasted graphic is kept inside its container: moved in, and cut to
// the container's size when it is larger. Owned by the canvas model; main thread only.
#pragma once

#include "Layout/Graphics/ILGraphic.h"

#include <functional>
#include <vector>

class QMimeData;

class ILCanvasClipboard
{
public:
    static constexpr double kPasteOffset = 5;

    // The graphics to copy of the selected top graphics: the unlocked, selectable ones.
    static std::vector<ILGraphic *> copyableGraphics(const std::vector<ILGraphic *> &topGraphics);
    static QByteArray archivedGraphics(const std::vector<ILGraphic *> &graphics, Error *error = nullptr);
    // Empty (with *error when damaged) unless the archive holds a list of graphics.
    static std::vector<ILGraphic::Ptr> graphicsFromArchive(const QByteArray &data, Error *error = nullptr);
    // `rect` (in the container's coordinates) moved inside a container of `size`, and no larger than it.
    static QRectF rectClampedToSize(const QSizeF &size, const QRectF &rect);

    // Puts the copyable graphics on the pasteboard; false when there is none (nothing changes then).
    bool copy(const std::vector<ILGraphic *> &topGraphics, QMimeData &pasteboard);
    // The container a paste goes into, for the last selected graphic: the nearest of it and its
    // ancestors that takes graphics; a container just copied or pasted receives its copies beside it.
    ILGraphic *pasteTarget(ILGraphic *lastSelected) const;
    using ShouldPaste = std::function<bool(ILGraphic &graphic, ILGraphic &container)>;
    // Adds the pasteboard's graphics to the container (those `shouldPaste` accepts, when given) and
    // answers the graphics added; nothing when the pasteboard holds no graphics.
    std::vector<ILGraphic::Ptr> paste(const QMimeData &pasteboard, ILGraphic &container,
                                      const ShouldPaste &shouldPaste = {});

    // New content on the canvas.
    void reset();
    int pasteCount() const { return m_pasteCount; }
    const std::vector<ILGraphic::Ptr> &pasteboardGraphics() const { return m_pasteboardGraphics; }

private:
    int m_pasteCount = -1;
    std::vector<ILGraphic::Ptr> m_pasteboardGraphics;
};
