/*
 * Runs the layout designer: a canvas showing either the layout's pages or its single rows page, an
 * inspector that follows the canvas selection, and popovers for page setup, row information and
 * custom graphics. The designer is the canvas's delegate, so double clicks, text editing, pasting
 * and context menus come back here and are dispatched by graphic type. setLayout hooks up the
 * layout's undo manager and reloads the canvas. Structural changes such as adding or removing
 * pages or switching sight go through reloadCanvasGraphic, and canvasDocumentDidChange rebuilds
 * the accessory buttons and the inspector. Open and save panels can be replaced by injected
 * functions.
 */
#include "LayoutDesigner/Designer/ILLayoutDesigner.h"

#include "Layout/Document/ILLayout.h"
#include "Layout/Graphics/ILCustomGraphic.h"
#include "Layout/Graphics/INBezahlCodeGraphic.h"
#include "Layout/Placeholders/ILPlaceholderCatalog.h"
#include "Layout/Placeholders/ILPlaceholderCatalogScriptObjectOutlet.h"
#include "LayoutDesigner/Canvas/ILCanvas.h"
#include "LayoutDesigner/Designer/ILPlaceholderScriptWindowController.h"
#include "LayoutDesigner/Inspector/ILLayoutDesignerViewletController.h"
#include "LayoutDesigner/Inspector/ILLayoutDesignerPageSetupViewController.h"
#include "LayoutDesigner/Inspector/ILLayoutDesignerRowInfoViewController.h"
#include "LayoutDesigner/Inspector/INBezahlCodeViewController.h"
#include "LayoutDesigner/Tiles/ILGraphicDragView.h"
#include "Platform/Graphics/LayoutImage.h"
#include "Platform/Pdf/PdfEditing.h"
#include "Platform/Undo/UndoManager.h"
#include "ViewsAndControls/Popover/VQPopover.h"
#include "ViewsAndControls/Placeholders/ILPlaceholderTextView.h"

#include "ui_LayoutDesigner.h"

#include <QFile>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>

namespace {

// The buttons beside pages and rows: just right of the graphic, their top 2 points above its top.
constexpr int kAccessoryXPosition = ILCanvasGeometry::kAccessoryOutside;
constexpr int kAccessoryYPosition = ILCanvasGeometry::kAccessoryTopSide;
constexpr int kAccessoryButtonSize = 22;

} // namespace

// The checks run in order: a locked graphic does nothing whatever its type, a table wins over a
// custom graphic, and image choice applies only to a graphic with an image that is neither;
// everything else edits text.
ILLayoutDesigner::DoubleClickAction ILLayoutDesigner::doubleClickActionForGraphic(const ILGraphic &graphic)
{
    if (graphic.isLocked())
        return DoubleClickAction::None;
    if (dynamic_cast<const ILTableGraphic *>(&graphic))
        return DoubleClickAction::ShowRows;
    if (dynamic_cast<const ILCustomGraphic *>(&graphic))
        return DoubleClickAction::EditCustomGraphic;
    if (!graphic.image().isNull())
        return DoubleClickAction::ChooseImage;
    return DoubleClickAction::EditText;
}

// The designer owns m_view until a host reparents it, as the destructor checks.
ILLayoutDesigner::ILLayoutDesigner(QObject *parent)
    : QObject(parent)
    , m_ui(std::make_unique<Ui::LayoutDesigner>())
{
    m_view = new QWidget;
    m_ui->setupUi(m_view);
    m_canvas = ILCanvas::makeInScrollArea(m_scrollArea, m_ui->canvasHost);
    m_ui->canvasHostLayout->addWidget(m_scrollArea);
    // The canvas side takes all extra width and the inspector none; fitInspectorWidth sets the
    // inspector's minimum.
    m_ui->splitter->setStretchFactor(0, 1);
    m_ui->splitter->setStretchFactor(1, 0);
    m_canvas->setDelegate(this);
    // Graphics the canvas creates itself are made as ILResolvableGraphic.
    m_canvas->setGraphicFactory([] { return ILResolvableGraphic::make(); });

    // Both buttons go through setContentSight, which ignores the sight already shown.
    connect(m_ui->pagesButton, &QToolButton::clicked, this, [this] { setContentSight(PagesSight); });
    connect(m_ui->rowsButton, &QToolButton::clicked, this, [this] { setContentSight(RowsSight); });
    auto *addMenu = new QMenu(m_ui->addPageButton);
    addMenu->addAction(tr("Blank Page"), this, [this] { addBlankPage(); });
    // Uses the injected open panel when set, otherwise a file dialog; an empty path means the
    // choice was cancelled.
    addMenu->addAction(tr("Pages from PDF File..."), this, [this] {
        const QString path = m_openPanel ? m_openPanel(tr("Add Pages"), tr("PDF files (*.pdf)"))
                                         : QFileDialog::getOpenFileName(m_view, tr("Add Pages"), {}, tr("PDF files (*.pdf)"));
        if (!path.isEmpty())
            addPagesFromPDFFile(path);
    });
    m_ui->addPageButton->setMenu(addMenu);
    m_ui->addPageButton->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));

    m_inspector = new ILLayoutDesignerViewletController(m_ui->inspectorHost);
    m_ui->inspectorLayout->insertWidget(0, m_inspector);
    // From the keyboard a tile puts its graphic on the page, as dragging it there would.
    for (ILGraphicDragView *tile : m_inspector->tiles()) {
        connect(tile, &ILGraphicDragView::activated, this, [this, tile] {
            // Inserts a copy, so the tile's own graphic never enters the layout; focus moves to
            // the canvas only when insertion succeeds.
            if (m_canvas && m_canvas->insertGraphic(tile->destGraphic()->copy()))
                m_canvas->setFocus(Qt::OtherFocusReason);
        });
    }
    m_inspector->setChooseImage([this] { chooseImage(); });
    m_inspector->setRemoveImage([this] { removeImageOfSelectedGraphics(); });
    m_inspector->setEditScript([this](ILGraphic &graphic) { showScriptWindowForGraphic(graphic); });
    // Every canvas change pushes the selection to the inspector and emits selectionChanged.
    connect(m_canvas, &ILCanvas::didChange, this, &ILLayoutDesigner::updateInspector);
    // The inspector scrolls up and down only, so its panels are never cut at the side nor scrolled to.
    m_ui->inspectorArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The filter reruns fitInspectorWidth whenever the panels request a new layout.
    m_ui->inspectorHost->installEventFilter(this);
    fitInspectorWidth();
}

bool ILLayoutDesigner::eventFilter(QObject *watched, QEvent *event)
{
    // A panel's content (a long font name) may need more room than before.
    if (watched == m_ui->inspectorHost && event->type() == QEvent::LayoutRequest)
        fitInspectorWidth();
    return QObject::eventFilter(watched, event);
}

// For example, a 240-pixel panel minimum, a 15-pixel scroll bar and a 1-pixel frame give 240 + 15
// + 2 = 257. An unchanged width returns early, so the splitter is not refreshed needlessly.
void ILLayoutDesigner::fitInspectorWidth()
{
    // As wide as the panels with the vertical bar beside them; the splitter gives the canvas the rest.
    QScrollArea *area = m_ui->inspectorArea;
    const int width = m_ui->inspectorHost->minimumSizeHint().width() + area->verticalScrollBar()->sizeHint().width()
                      + 2 * area->frameWidth();
    if (width == area->minimumWidth())
        return;
    area->setMinimumWidth(width);
    // At once, not when the splitter's queued relayout comes: until then the wider inspector reaches
    // out of the window.
    m_ui->splitter->refresh();
}

ILCanvas *ILLayoutDesigner::canvas() const
{
    return m_canvas;
}

void ILLayoutDesigner::updateInspector()
{
    if (!m_inspector)
        return;
    m_inspector->setSelection(m_canvas->selectedGraphics());
    emit selectionChanged();
}

void ILLayoutDesigner::noteLayoutChange()
{
    if (m_layout)
        m_layout->updateChangeCount(1);
}

// Clearing the delegate stops the canvas, which may outlive the designer inside a host's view,
// from calling back into a destroyed object.
ILLayoutDesigner::~ILLayoutDesigner()
{
    if (m_canvas)
        m_canvas->setDelegate(nullptr);
    // A host that took the view owns it; otherwise it is ours.
    if (m_view && !m_view->parent())
        delete m_view;
}

// Connections to the previous layout's undo manager are dropped first, so an old manager can no
// longer reload this canvas. With no canvas the layout is only stored.
void ILLayoutDesigner::setLayout(std::shared_ptr<ILLayout> layout)
{
    for (const QMetaObject::Connection &connection : m_undoConnections)
        disconnect(connection);
    m_undoConnections.clear();
    m_layout = std::move(layout);
    if (!m_canvas)
        return;
    m_canvas->setUndoManager(undoManager());
    if (UndoManager *undo = undoManager()) {
        // Undo may add or remove pages; the canvas shows what the layout has.
        const auto reloadIfPagesChanged = [this] {
            // std::equal compares the layout's page pointers with the canvas graphics one by one,
            // so a different count or order triggers a reload. Only the pages sight is checked,
            // since the rows sight shows the rows page instead.
            if (m_contentSight == PagesSight && m_layout
                && !std::equal(m_layout->pages().begin(), m_layout->pages().end(), m_canvas->graphics().begin(),
                               m_canvas->graphics().end()))
                reloadCanvasGraphic();
        };
        m_undoConnections.push_back(connect(undo, &UndoManager::didUndo, this, reloadIfPagesChanged));
        m_undoConnections.push_back(connect(undo, &UndoManager::didRedo, this, reloadIfPagesChanged));
        m_undoConnections.push_back(connect(undo, &UndoManager::changed, this, &ILLayoutDesigner::noteLayoutChange));
    }
    reloadCanvasGraphic();
}

UndoManager *ILLayoutDesigner::undoManager() const
{
    return m_layout ? m_layout->undoManager() : nullptr;
}

// Choosing the sight already shown does nothing and causes no reload.
void ILLayoutDesigner::setContentSight(int sight)
{
    if (sight == m_contentSight)
        return;
    m_contentSight = sight;
    reloadCanvasGraphic();
}

void ILLayoutDesigner::updateSightButtons()
{
    m_ui->pagesButton->setChecked(m_contentSight == PagesSight);
    m_ui->rowsButton->setChecked(m_contentSight == RowsSight);
    // Adding pages needs both the pages sight and a layout.
    m_ui->addPageButton->setEnabled(m_contentSight == PagesSight && m_layout);
}

// The rows sight shows only the layout's rows page, the pages sight shows every page in order, and
// without a layout the canvas is cleared. The sight buttons are refreshed after each reload.
void ILLayoutDesigner::reloadCanvasGraphic()
{
    // The view (and the canvas in it) may have gone with the host that took it.
    if (!m_canvas)
        return;
    std::vector<ILGraphic::Ptr> graphics;
    if (m_layout) {
        if (m_contentSight == RowsSight) {
            ILRowsPageGraphic &rows = m_layout->rowsPage();
            graphics.push_back(rows.shared_from_this());
        } else {
            graphics.assign(m_layout->pages().begin(), m_layout->pages().end());
        }
    }
    m_canvas->setGraphics(std::move(graphics));
    updateSightButtons();
}

void ILLayoutDesigner::addBlankPage()
{
    if (!m_layout)
        return;
    m_layout->addBlankPage();
    reloadCanvasGraphic();
}

// Reads the whole PDF and makes one page per PDF page before adding any; a page that cannot be
// made returns false and leaves the layout untouched. Each new page takes the layout's scope. No
// layout, an unreadable file or a page count of zero or less returns false, and the PdfEditing
// error is not passed out.
bool ILLayoutDesigner::addPagesFromPDFFile(const QString &path)
{
    QFile file(path);
    if (!m_layout || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray pdf = file.readAll();
    Error error;
    const int count = PdfEditing::pageCount(pdf, &error);
    std::vector<ILLayout::PagePtr> pages;
    for (int i = 0; i < count; ++i) {
        ILLayout::PagePtr page = ILPageGraphic::makeWithPDFPage(PdfEditing::extractPage(pdf, i, &error));
        if (!page)
            return false;
        page->setScope(m_layout->scope());
        pages.push_back(std::move(page));
    }
    // All pages or none: a file that fails half-way adds nothing.
    for (const ILLayout::PagePtr &page : pages)
        m_layout->addPage(page);
    reloadCanvasGraphic();
    return count > 0;
}

// Saves the last graphic of the selection list: as PDF when the path ends in ".pdf" in any case,
// otherwise as archived graphic data. An empty result means encoding failed, and *error holds
// whatever the encoder set.
bool ILLayoutDesigner::saveSelectedGraphic(const QString &path, Error *error)
{
    const std::vector<ILGraphic *> selected = m_canvas->selectedGraphics();
    if (selected.empty())
        return false;
    const ILGraphic::Ptr graphic = selected.back()->shared_from_this();
    const QByteArray data = path.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive)
        ? ILGraphic::PDFDataForGraphics({ graphic }, error)
        : graphic->archivedData(error);
    if (data.isEmpty())
        return false;
    QSaveFile file(path);
    // QSaveFile replaces the target only on commit; on failure the error uses code 512 in the
    // "NSCocoaErrorDomain" domain, with Qt's file error text.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        if (error)
            *error = Error(QStringLiteral("NSCocoaErrorDomain"), 512,
                           tr("The graphic could not be saved: %1").arg(file.errorString()));
        return false;
    }
    return true;
}

// An empty selection or a cancelled panel does nothing; failures appear in a warning box over the
// view.
void ILLayoutDesigner::saveSelectedGraphicWithPanel()
{
    if (m_canvas->selectedGraphics().empty())
        return;
    const QString filter = tr("PDF files (*.pdf);;Graphics (*.graphic)");
    const QString path = m_savePanel ? m_savePanel(tr("Save Graphic"), filter)
                                     : QFileDialog::getSaveFileName(m_view, tr("Save Graphic"), {}, filter);
    if (path.isEmpty())
        return;
    Error error;
    if (!saveSelectedGraphic(path, &error))
        QMessageBox::warning(m_view, tr("Save Graphic"), error.localizedDescription());
}

// An unreadable file, or data LayoutImage cannot decode, is ignored silently; otherwise the same
// image goes to every selected graphic.
void ILLayoutDesigner::setImageOfSelectedGraphics(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    const LayoutImage image = LayoutImage::fromData(file.readAll(), nullptr);
    if (image.isNull())
        return;
    for (ILGraphic *graphic : m_canvas->selectedGraphics())
        graphic->setImage(image);
}

// A default LayoutImage is the null image, which clears each selected graphic's image.
void ILLayoutDesigner::removeImageOfSelectedGraphics()
{
    for (ILGraphic *graphic : m_canvas->selectedGraphics())
        graphic->setImage(LayoutImage());
}

void ILLayoutDesigner::chooseImage()
{
    const QString filter = tr("Images (*.png *.jpg *.jpeg *.pdf *.eps)");
    const QString path = m_openPanel ? m_openPanel(tr("Choose Image"), filter)
                                     : QFileDialog::getOpenFileName(m_view, tr("Choose Image"), {}, filter);
    if (!path.isEmpty())
        setImageOfSelectedGraphics(path);
}

VQPopover *ILLayoutDesigner::customGraphicPopover() const
{
    return m_customGraphicPopover;
}

VQPopover *ILLayoutDesigner::pageSetupPopover() const
{
    return m_pageSetupPopover;
}

VQPopover *ILLayoutDesigner::rowInfoPopover() const
{
    return m_rowInfoPopover;
}

// Only an INBezahlCodeGraphic with a non-empty view nib name gets a popover. The popover is
// created once and reused, while a new inspector replaces its content on each call.
void ILLayoutDesigner::startEditingCustomGraphic(ILGraphic &graphic)
{
    const auto code = std::dynamic_pointer_cast<INBezahlCodeGraphic>(graphic.shared_from_this());
    if (!code || code->viewNibName().isEmpty() || !m_canvas)
        return;
    if (!m_customGraphicPopover)
        m_customGraphicPopover = new VQPopover(m_canvas->window());
    auto *inspector = new INBezahlCodeViewController;
    inspector->setGraphic(code);
    m_customGraphicPopover->setContentWidget(inspector);
    // The popover points at the graphic's rectangle on the canvas, rounded outward to whole
    // pixels, from its MinY edge.
    m_customGraphicPopover->showRelativeToRect(m_canvas->rectForGraphic(graphic).toAlignedRect(), m_canvas,
                                               VQPopover::Edge::MinY);
}

// Adds one button per row in the rows sight, or one per page otherwise, at the shared accessory
// position beside each graphic. Each button captures its index rather than the graphic, and the
// show methods check that index against the layout before using it.
void ILLayoutDesigner::setupAccessoryViews()
{
    if (!m_canvas || !m_layout)
        return;
    const auto place = [this](ILGraphic &graphic, const QString &icon, const QString &toolTip, std::function<void(QWidget *)> show) {
        auto *button = new QToolButton;
        button->setIcon(QIcon::fromTheme(icon));
        button->setToolTip(toolTip);
        button->setAccessibleName(toolTip);
        button->setAutoRaise(true);
        button->setFixedSize(kAccessoryButtonSize, kAccessoryButtonSize);
        // The button passes itself so the popover can anchor to it.
        connect(button, &QToolButton::clicked, this, [button, show = std::move(show)] { show(button); });
        m_canvas->setAccessoryView(button, graphic, kAccessoryXPosition, kAccessoryYPosition);
    };
    if (m_contentSight == RowsSight) {
        const std::vector<ILLayout::RowPtr> &rows = m_layout->rows();
        for (size_t i = 0; i < rows.size(); ++i)
            place(*rows[i], QStringLiteral("dialog-information"), tr("Row Information"),
                  [this, i](QWidget *button) { showTableRowInfoPopover(int(i), button); });
    } else {
        const std::vector<ILLayout::PagePtr> &pages = m_layout->pages();
        for (size_t i = 0; i < pages.size(); ++i)
            place(*pages[i], QStringLiteral("document-properties"), tr("Page Setup"),
                  [this, i](QWidget *button) { showPageSetupPopover(int(i), button); });
    }
}

void ILLayoutDesigner::showPageSetupPopover(int pageIndex, QWidget *button)
{
    // A stale index, left on a button after pages were removed, is ignored.
    if (!m_layout || pageIndex < 0 || size_t(pageIndex) >= m_layout->pages().size() || !button)
        return;
    // The popover and its setup controller are made on first use and then reused; only the
    // represented page changes.
    if (!m_pageSetupPopover) {
        m_pageSetupPopover = new VQPopover(m_view->window());
        auto *setup = new ILLayoutDesignerPageSetupViewController;
        setup->setOpenPanel([this](const QString &title, const QString &filter) {
            return m_openPanel ? m_openPanel(title, filter) : QFileDialog::getOpenFileName(m_view, title, {}, filter);
        });
        // Removing a page closes the popover first, then reloads the canvas so the page and its
        // button disappear.
        setup->setRemovePage([this](ILGraphic &page) {
            if (m_pageSetupPopover)
                m_pageSetupPopover->performClose();
            if (m_layout)
                m_layout->removePage(dynamic_cast<ILPageGraphic *>(&page));
            reloadCanvasGraphic();
        });
        m_pageSetupPopover->setContentWidget(setup);
    }
    auto *setup = static_cast<ILLayoutDesignerPageSetupViewController *>(m_pageSetupPopover->contentWidget());
    setup->setRepresentedObject(m_layout->pages()[size_t(pageIndex)]);
    m_pageSetupPopover->showRelativeToRect(button->rect(), button, VQPopover::Edge::MinY);
}

void ILLayoutDesigner::showTableRowInfoPopover(int rowIndex, QWidget *button)
{
    // Same guard as for pages; the row popover opens from the MaxX edge.
    if (!m_layout || rowIndex < 0 || size_t(rowIndex) >= m_layout->rows().size() || !button)
        return;
    if (!m_rowInfoPopover) {
        m_rowInfoPopover = new VQPopover(m_view->window());
        m_rowInfoPopover->setContentWidget(new ILLayoutDesignerRowInfoViewController);
    }
    auto *info = static_cast<ILLayoutDesignerRowInfoViewController *>(m_rowInfoPopover->contentWidget());
    info->setRepresentedObject(m_layout->rows()[size_t(rowIndex)]);
    m_rowInfoPopover->showRelativeToRect(button->rect(), button, VQPopover::Edge::MaxX);
}

// Canvas delegate ---------------------------------------------------------------------------------------

void ILLayoutDesigner::canvasDocumentDidChange(ILCanvas &)
{
    // Each document change rebuilds the accessory buttons for the current graphics and refreshes
    // the inspector.
    setupAccessoryViews();
    updateInspector();
}

void ILLayoutDesigner::canvasDidDoubleClickOnGraphic(ILCanvas &canvas, ILGraphic &graphic)
{
    switch (doubleClickActionForGraphic(graphic)) {
    case DoubleClickAction::None:
        break;
    case DoubleClickAction::EditCustomGraphic:
        startEditingCustomGraphic(graphic);
        break;
    case DoubleClickAction::ShowRows:
        setContentSight(RowsSight);
        break;
    case DoubleClickAction::ChooseImage:
        // The double-clicked graphic becomes the only selection first, because chooseImage applies
        // the image to the selection.
        canvas.model().selection().selectGraphics({ &graphic }, ILCanvasSelection::Mode::Replace);
        chooseImage();
        break;
    case DoubleClickAction::EditText:
        canvas.startTextEditingForGraphic(graphic);
        break;
    }
}

QTextEdit *ILLayoutDesigner::canvasEditorForGraphic(ILCanvas &, ILGraphic &graphic)
{
    // Each editor is new, gets the placeholder catalog when one is set, and is limited to the
    // scopes of the edited graphic.
    auto *editor = new ILPlaceholderTextView;
    editor->setFrameStyle(QFrame::NoFrame);
    if (m_catalog)
        editor->setPlaceholderCatalog(m_catalog);
    editor->setScopes(ILPlaceholderCatalog::scopesOfGraphic(graphic));
    return editor;
}

void ILLayoutDesigner::canvasWillStartTextEditingForGraphic(ILCanvas &canvas, ILGraphic &graphic)
{
    // The editor's placeholder button sits beside the graphic, where it stays clear of the text.
    if (auto *editor = qobject_cast<ILPlaceholderTextView *>(canvas.preparedEditor()))
        canvas.setAccessoryView(editor->accessoryButton(), graphic, kAccessoryXPosition, kAccessoryYPosition);
    // The inspector's text color control is unbound while editing and bound again in
    // canvasWillFinishTextEditingForGraphic.
    if (m_inspector)
        m_inspector->setTextColorBound(false);
}

void ILLayoutDesigner::canvasWillFinishTextEditingForGraphic(ILCanvas &canvas, ILGraphic &graphic)
{
    auto *editor = qobject_cast<ILPlaceholderTextView *>(canvas.preparedEditor());
    // Acts only while the graphic's accessory is still this editor's button, so a view placed by
    // anything else is left alone.
    if (editor && canvas.accessoryViewForGraphic(graphic) == editor->accessoryButton()) {
        // The button goes with its editor; a page edited as a text gets its setup button back.
        QWidget *button = canvas.takeAccessoryViewForGraphic(graphic);
        // Hidden and handed back to the editor, which then owns it, instead of staying on the
        // canvas.
        button->hide();
        button->setParent(editor);
        if (canvas.model().geometry().isRoot(&graphic))
            setupAccessoryViews();
    }
    if (m_inspector)
        m_inspector->setTextColorBound(true);
}

// Refuses to paste a table graphic; the third graphic is not consulted.
bool ILLayoutDesigner::canvasShouldPasteGraphic(ILCanvas &, ILGraphic &graphic, ILGraphic &)
{
    return !dynamic_cast<ILTableGraphic *>(&graphic);
}

// "Save Graphic..." is always added, and "Edit Script..." only for a single resolvable graphic.
// The lambda holds a shared pointer, so the graphic stays alive as long as the action does.
void ILLayoutDesigner::canvasWillDisplayMenu(ILCanvas &, QMenu &menu, const std::vector<ILGraphic *> &graphics)
{
    menu.addSeparator();
    menu.addAction(tr("Save Graphic..."), this, [this] { saveSelectedGraphicWithPanel(); });
    if (graphics.size() != 1 || !dynamic_cast<ILResolvableGraphic *>(graphics.front()))
        return;
    menu.addSeparator();
    const ILGraphic::Ptr graphic = graphics.front()->shared_from_this();
    menu.addAction(tr("Edit Script..."), this, [this, graphic] { showScriptWindowForGraphic(*graphic); });
}

// Valid script names are "graphic" plus the catalog's script object outlets for the graphic's
// scopes. The window runs modally on the stack, and graphics that are not resolvable are ignored.
void ILLayoutDesigner::showScriptWindowForGraphic(ILGraphic &graphic)
{
    auto *resolvable = dynamic_cast<ILResolvableGraphic *>(&graphic);
    if (!resolvable)
        return;
    QStringList names { QStringLiteral("graphic") };
    if (m_catalog) {
        for (const auto &outlet : m_catalog->scriptObjectOutletsForScopes(ILPlaceholderCatalog::scopesOfGraphic(graphic)))
            names.append(outlet->name());
    }
    ILPlaceholderScriptWindowController window(m_view);
    window.setScriptContent(resolvable->scriptContent());
    window.setValidScriptObjectNames(names);
    // Cancel leaves the script as it was.
    if (window.exec() == QDialog::Accepted)
        resolvable->setScriptContent(window.scriptContent());
}
