// The preview of one object (a document, a report) as the PDF its layout renders: the layout chooser
// (layouts of the scopes the delegate supports; choosing one saves the current layout's pending edits and
// stores the new one on the object), the sort pop-up where the delegate offers sorting, zoom, the send
// button whose menu the documents pane sets, and the pages. The preview follows the object as it is
// edited: every change of its context schedules a render; changes that come while one is scheduled or
// running are coalesced into the next, so the newest edit is what shows. Those renders run in the
// background on a snapshot of the values (INPreviewBackgroundRenderer) where the layout allows, else on
// the main thread, where typing waits for one render at most. Showing an object or choosing a layout
// renders the same way at once, superseding a render under way; the pages of another object are taken
// away meanwhile. Owned by its parent widget; main thread only.
#pragma once

#include "Workbench/Sending/INPreviewBackgroundRenderer.h"
#include "Workbench/Sending/INPreviewRenderer.h"

#include "Platform/Core/Error.h"
#include "Platform/ObjectStore/ManagedObjectHold.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class ILLayout;
class ILPlaceholderCatalog;
class INPreviewDelegate;
class INSortPopUpButton;
class ManagedObjectContext;
class MOLayout;
class PDFPagesView;
class QToolButton;
class UndoManager;
class UserDefaults;

namespace Ui {
class PreviewView;
}

class INPreviewViewController : public QWidget
{
    Q_OBJECT

public:
    // How long changes are gathered before the preview renders them: none beyond the pass of the event
    // loop they came in, since every change that arrives while a render runs joins the next one anyway.
    static constexpr int kCoalesceMilliseconds = 0;

    // What the preview needs of a layout designer, which lives in a library above the workbench: the
    // application hands the preview a factory at start-up; without one the designer toggle is hidden.
    class LayoutDesigner
    {
    public:
        virtual ~LayoutDesigner() = default;
        // The designer's view; the preview places it beside its pages and owns it from then on.
        virtual QWidget *view() = 0;
        virtual void setPlaceholderCatalog(std::shared_ptr<ILPlaceholderCatalog> catalog) = 0;
        // The layout edited (null: none).
        virtual void setLayout(std::shared_ptr<ILLayout> layout) = 0;
        virtual UndoManager *undoManager() const = 0;
    };
    using LayoutDesignerFactory = std::function<std::unique_ptr<LayoutDesigner>()>;
    // Process-wide; previews made afterwards use it.
    static void setLayoutDesignerFactory(LayoutDesignerFactory factory);

    explicit INPreviewViewController(QWidget *parent = nullptr);
    ~INPreviewViewController() override;

    INPreviewDelegate *delegate() const { return m_delegate; }
    void setDelegate(INPreviewDelegate *delegate);
    // What the share actions render through; null without a delegate.
    INPreviewRenderer *renderer() const { return m_renderer.get(); }

    ManagedObject *representedObject() const { return m_object.get(); }
    // Shows the object (null: nothing) and follows the changes of its context.
    void setRepresentedObject(ManagedObject *object);

    // The layout scopes offered for the object ("scope in" these).
    QStringList filterPredicateScopes() const;
    MOLayout *layout() const;
    // Saves the current layout's pending edits, then stores the new layout on the object and renders.
    void setLayout(MOLayout *layout);

    QByteArray generatePDFDocumentForObject(ManagedObject &object, Error *error = nullptr);
    QString preferredFileNameForObject(ManagedObject &object) const;
    // Renders the object now: in the background where the layout allows (previewGenerated tells when the
    // pages show it), else on the main thread before this returns. An object without a layout empties
    // the pages and says why.
    void generatePreview();
    // Whether a render waits for its turn or runs in the background.
    bool isRenderPending() const;
    // Whether edits render in the background (on by default); off, they render on the main thread.
    void setRendersInBackground(bool background);

    // Saves the layout's pending edits before the window closes.
    void workbenchWillClose();

    // On: the layout in the designer in place of the pages. Off: the edits saved and rendered at once.
    void toggleLayoutDesigner(bool on);
    bool isShowingLayoutDesigner() const;
    // Makes the designer on first use; null without a factory.
    LayoutDesigner *ensureLayoutDesigner();
    LayoutDesigner *layoutDesigner() const { return m_designer.get(); }
    // The designer's while it is shown, else none (the document's then serves).
    UndoManager *undoManager() const;

    QToolButton *sendButton() const;
    PDFPagesView *pagesView() const { return m_pages; }
    // The defaults the sort pop-up keeps its choice in, where the delegate's data source reads it
    // (borrowed; null: the standard ones).
    void setSortingDefaults(UserDefaults *defaults);
    INSortPopUpButton *sortPopUpButton() const;
    bool isSortPopUpVisible() const;
    void zoomIn();
    void zoomOut();
    // Fits the page width to the view, and keeps it fitted as the view is resized until the user zooms.
    void fitWidth();
    // Whether the page width is kept fitted (off at first: 100 %).
    void setFitsWidth(bool fits);

signals:
    // A render reached the pages (or emptied them).
    void previewGenerated();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void scheduleRender();
    // The render of an edit: in the background where it can, else now.
    void followEdit();
    // Starts rendering the object in the background, its pages shown when done; false where the
    // background cannot take it.
    bool renderInBackground(ManagedObject &object);
    void renderOnMainThread();
    void showRendering(const QByteArray &pdf, const Error &error);
    void updateLayoutChooser();
    void updateSortPopUp();
    void makeSortPopUpButton();
    void updateZoomLabel();
    void saveLayoutContent();

    std::unique_ptr<Ui::PreviewView> m_ui;
    PDFPagesView *m_pages = nullptr;
    INPreviewDelegate *m_delegate = nullptr;
    std::unique_ptr<INPreviewRenderer> m_renderer;
    std::unique_ptr<INPreviewBackgroundRenderer> m_background;
    bool m_rendersInBackground = true;
    // An edit came while the background rendered: render again once it is done.
    bool m_renderAgain = false;
    ManagedObjectHold m_object;
    QPointer<ManagedObjectContext> m_context;
    QMetaObject::Connection m_changes;
    QTimer m_renderTimer;
    bool m_updatingChooser = false;
    bool m_fitsWidth = false;
    UserDefaults *m_sortingDefaults = nullptr;
    INSortPopUpButton *m_sortPopUpButton = nullptr;
    std::unique_ptr<LayoutDesigner> m_designer;
};
