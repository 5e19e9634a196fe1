// What the canvas asks and tells the one who edits a layout with it (the layout designer). Every
// operation has a default: questions are answered no or none, news is ignored. Not owned by the
// canvas; main thread only.
#pragma once

#include <vector>

class ILCanvas;
class ILGraphic;
class QMenu;
class QTextEdit;

class ILCanvasDelegate
{
public:
    virtual ~ILCanvasDelegate() = default;

    // New root graphics were set.
    virtual void canvasDocumentDidChange(ILCanvas &) { }
    // A mouse gesture starts.
    virtual void canvasWillBecomeFirstResponder(ILCanvas &) { }
    // A double click on a graphic; no gesture follows.
    virtual void canvasDidDoubleClickOnGraphic(ILCanvas &, ILGraphic &) { }
    // A mouse gesture changed the selection.
    virtual void canvasDidChangeSelection(ILCanvas &) { }
    // The editor for a graphic's text; null means the canvas's own.
    virtual QTextEdit *canvasEditorForGraphic(ILCanvas &, ILGraphic &) { return nullptr; }
    virtual void canvasWillStartTextEditingForGraphic(ILCanvas &, ILGraphic &) { }
    virtual void canvasWillFinishTextEditingForGraphic(ILCanvas &, ILGraphic &) { }
    virtual void canvasDidFinishTextEditingForGraphic(ILCanvas &, ILGraphic &) { }
    virtual void canvasWillStartHyperlinkEditingForGraphic(ILCanvas &, ILGraphic &) { }
    virtual void canvasDidFinishHyperlinkEditingForGraphic(ILCanvas &, ILGraphic &) { }
    // Whether a pasted graphic may go into the container.
    virtual bool canvasShouldPasteGraphic(ILCanvas &, ILGraphic &, ILGraphic &) { return false; }
    virtual void canvasDidPasteGraphic(ILCanvas &, ILGraphic &, ILGraphic &) { }
    // A graphic dragged from a tile was added.
    virtual void canvasDidAddGraphicFromDrag(ILCanvas &, ILGraphic &) { }
    // The context menu of the graphics was built; the delegate may add items.
    virtual void canvasWillDisplayMenu(ILCanvas &, QMenu &, const std::vector<ILGraphic *> &) { }
};
