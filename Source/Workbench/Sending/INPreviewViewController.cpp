/*
 * Shows an object's PDF in a zoomable page view, with a layout chooser, a sort pop-up, and an
 * optional layout designer shown in place of the pages. setRepresentedObject rebuilds the chooser
 * and the pop-up and renders, and any change in the object's context starts a coalescing timer
 * that then follows the edit. A rendering goes to the background renderer when allowed and
 * possible, and otherwise runs on the main thread through INPreviewRenderer. showRendering puts
 * either result on screen. Designer edits are saved before the layout changes, when the designer
 * closes, and when the workbench closes.
 */
#include "Workbench/Sending/INPreviewViewController.h"

#include "Layout/Placeholders/ILPlaceholderCatalog.h"
#include "Layout/Records/MOLayoutContent.h"
#include "Model/Entities/MOLayout.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Controls/INSortPopUpButton.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "Workbench/Sending/INPreviewDelegate.h"
#include "Workbench/Sending/PDFPagesView.h"
#include "Workbench/Sending/SendingLog.h"

#include "ui_PreviewView.h"

#include <QScrollBar>

namespace {

// Each zoom step multiplies or divides by this factor. From 100 %, one step in gives 125 % and a
// second gives 156 % (1.5625).
constexpr double kZoomStep = 1.25;

} // namespace

namespace {

// A single factory shared by every preview. Whether it is set is read in each constructor to show
// the designer button, so it must be set before previews are made for them to offer the designer.
INPreviewViewController::LayoutDesignerFactory &sharedDesignerFactory()
{
    static INPreviewViewController::LayoutDesignerFactory factory;
    return factory;
}

} // namespace

void INPreviewViewController::setLayoutDesignerFactory(LayoutDesignerFactory factory)
{
    sharedDesignerFactory() = std::move(factory);
}

INPreviewViewController::INPreviewViewController(QWidget *parent)
    : QWidget(parent)
    , m_ui(std::make_unique<Ui::PreviewView>())
{
    m_ui->setupUi(this);
    InterfaceLocalizer().localize(this);
    m_pages = new PDFPagesView;
    m_ui->scrollArea->setWidget(m_pages);
    m_ui->scrollArea->setBackgroundRole(QPalette::Dark);
    m_ui->zoomInButton->setIcon(QIcon::fromTheme(QStringLiteral("zoom-in")));
    m_ui->zoomOutButton->setIcon(QIcon::fromTheme(QStringLiteral("zoom-out")));
    m_ui->fitWidthButton->setIcon(QIcon::fromTheme(QStringLiteral("zoom-fit-width")));
    m_ui->sendButton->setIcon(QIcon::fromTheme(QStringLiteral("mail-send")));
    m_ui->zoomInButton->setShortcut(QKeySequence::ZoomIn);
    m_ui->zoomOutButton->setShortcut(QKeySequence::ZoomOut);
    m_ui->progressIndicator->hide();
    m_ui->emptyLabel->hide();
    m_ui->sortBox->hide();
    m_ui->designerButton->setIcon(QIcon::fromTheme(QStringLiteral("document-edit")));
    m_ui->designerButton->setVisible(bool(sharedDesignerFactory()));
    connect(m_ui->designerButton, &QToolButton::toggled, this, &INPreviewViewController::toggleLayoutDesigner);
    connect(m_ui->zoomInButton, &QToolButton::clicked, this, &INPreviewViewController::zoomIn);
    connect(m_ui->zoomOutButton, &QToolButton::clicked, this, &INPreviewViewController::zoomOut);
    connect(m_ui->fitWidthButton, &QToolButton::clicked, this, &INPreviewViewController::fitWidth);
    // m_updatingChooser keeps the chooser's own rebuilding (clear, addItem, setCurrentIndex) from
    // being taken as the user picking a layout.
    connect(m_ui->layoutChooser, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (m_updatingChooser || index < 0)
            return;
        setLayout(dynamic_cast<MOLayout *>(ManagedObject::fromVariant(m_ui->layoutChooser->itemData(index))));
    });
    makeSortPopUpButton();
    // Single-shot, and started only when idle (see scheduleRender). A burst of edits therefore
    // renders once, kCoalesceMilliseconds after its first edit, not after its last.
    m_renderTimer.setSingleShot(true);
    m_renderTimer.setInterval(kCoalesceMilliseconds);
    connect(&m_renderTimer, &QTimer::timeout, this, &INPreviewViewController::followEdit);
    updateZoomLabel();
}

INPreviewViewController::~INPreviewViewController()
{
    disconnect(m_changes);
}

void INPreviewViewController::setDelegate(INPreviewDelegate *delegate)
{
    m_delegate = delegate;
    // The renderer and background renderer are bound to the delegate, so they are remade with it.
    // The current object is then set again, so that the chooser, pop-up and pages follow the new
    // delegate.
    m_renderer = delegate ? std::make_unique<INPreviewRenderer>(*delegate) : nullptr;
    m_background = delegate ? std::make_unique<INPreviewBackgroundRenderer>(*delegate) : nullptr;
    setRepresentedObject(m_object.get());
}

void INPreviewViewController::setRendersInBackground(bool background)
{
    m_rendersInBackground = background;
}

bool INPreviewViewController::isRenderPending() const
{
    // True while an edit waits on the timer or a background rendering is still under way.
    return m_renderTimer.isActive() || (m_background && m_background->isRendering());
}

void INPreviewViewController::setRepresentedObject(ManagedObject *object)
{
    // One context connection at a time: the previous object's connection is dropped before a new
    // one may be made.
    disconnect(m_changes);
    // Another object's pages do not stand for this one's while they render.
    if (object != m_object.get())
        m_pages->setDocument({});
    // The context is taken here and used for the change connection, the chooser's layout lists and
    // the designer's placeholder catalog. A null object leaves no context, so the chooser stays
    // empty.
    m_object = ManagedObjectHold(object);
    m_context = object ? object->managedObjectContext() : nullptr;
    if (m_context) {
        // Any change may show on the page (the client's address, an item's name), so every one counts.
        m_changes = connect(m_context.data(), &ManagedObjectContext::objectsDidChange, this,
                            [this](const ObjectsChange &) { scheduleRender(); });
    }
    updateLayoutChooser();
    updateSortPopUp();
    if (isShowingLayoutDesigner()) {
        MOLayout *current = layout();
        m_designer->setLayout(current ? MOLayoutContent::content(*current) : nullptr);
    }
    generatePreview();
}

QStringList INPreviewViewController::filterPredicateScopes() const
{
    ManagedObject *object = m_object.get();
    return m_delegate && object ? m_delegate->supportedLayoutTypesForObject(*object) : QStringList();
}

MOLayout *INPreviewViewController::layout() const
{
    ManagedObject *object = m_object.get();
    return m_delegate && object ? m_delegate->layoutForObject(*object) : nullptr;
}

void INPreviewViewController::setLayout(MOLayout *layout)
{
    ManagedObject *object = m_object.get();
    // Choosing the layout that is already used does nothing, so it causes no save and no
    // re-render.
    if (!m_delegate || !object || layout == this->layout())
        return;
    // Saving must come before setLayoutForObject. saveLayoutContent saves whatever layout()
    // returns, which is still the old layout whose designer edits are pending.
    saveLayoutContent();
    m_delegate->setLayoutForObject(layout, *object);
    updateLayoutChooser();
    if (isShowingLayoutDesigner())
        m_designer->setLayout(layout ? MOLayoutContent::content(*layout) : nullptr);
    generatePreview();
}

INPreviewViewController::LayoutDesigner *INPreviewViewController::ensureLayoutDesigner()
{
    // Made lazily on first use. Without a factory, or when the factory returns nothing, there is
    // no designer and callers must handle null.
    if (m_designer || !sharedDesignerFactory())
        return m_designer.get();
    m_designer = sharedDesignerFactory()();
    if (!m_designer)
        return nullptr;
    if (m_context)
        m_designer->setPlaceholderCatalog(ILPlaceholderCatalog::catalogWithManagedObjectContext(*m_context));
    QWidget *view = m_designer->view();
    view->hide();
    // The designer is placed right after the pages with stretch 1, hidden until it is toggled on.
    m_ui->mainLayout->insertWidget(m_ui->mainLayout->indexOf(m_ui->scrollArea) + 1, view, 1);
    return m_designer.get();
}

bool INPreviewViewController::isShowingLayoutDesigner() const
{
    // isVisibleTo(this) reads the designer's own shown state relative to this widget. It stays
    // true while the whole preview is hidden, so it reflects the toggle, not the screen.
    return m_designer && m_designer->view()->isVisibleTo(const_cast<INPreviewViewController *>(this));
}

void INPreviewViewController::toggleLayoutDesigner(bool on)
{
    // Direct calls and the button's signal both land here. A direct call only moves the button,
    // and the re-entry does the work, so the two never disagree.
    if (m_ui->designerButton->isChecked() != on) {
        // The button's toggled signal brings us back here.
        m_ui->designerButton->setChecked(on);
        return;
    }
    if (on) {
        LayoutDesigner *designer = ensureLayoutDesigner();
        if (!designer)
            return;
        MOLayout *current = layout();
        designer->setLayout(current ? MOLayoutContent::content(*current) : nullptr);
        m_ui->scrollArea->hide();
        m_ui->emptyLabel->hide();
        m_ui->sortBox->hide();
        designer->view()->show();
        return;
    }
    if (!m_designer)
        return;
    // Leaving the designer saves its edits, restores the sort pop-up it hid, and renders, since
    // the layout may have changed while the pages were hidden.
    saveLayoutContent();
    m_designer->view()->hide();
    m_ui->scrollArea->show();
    updateSortPopUp();
    generatePreview();
}

UndoManager *INPreviewViewController::undoManager() const
{
    // Only the designer has undo; the page view has none.
    return isShowingLayoutDesigner() ? m_designer->undoManager() : nullptr;
}

void INPreviewViewController::saveLayoutContent()
{
    MOLayout *current = layout();
    Error error;
    // A failed save is only logged, not shown to the user.
    if (current && !MOLayoutContent::saveContent(*current, &error))
        SendingLog::error(QStringLiteral("The layout's edits could not be saved: %1").arg(error.toString()));
}

QByteArray INPreviewViewController::generatePDFDocumentForObject(ManagedObject &object, Error *error)
{
    // Without a delegate there is no renderer. The result is empty and the error is left
    // untouched.
    if (!m_renderer)
        return {};
    m_ui->progressIndicator->show();
    const QByteArray pdf = m_renderer->generatePDFDocumentForObject(object, error);
    m_ui->progressIndicator->hide();
    return pdf;
}

QString INPreviewViewController::preferredFileNameForObject(ManagedObject &object) const
{
    return m_renderer ? m_renderer->preferredFileNameForObject(object) : QString();
}

void INPreviewViewController::generatePreview()
{
    // A fresh rendering makes a pending timed edit and any running background work obsolete, so
    // both are dropped before starting. A deleted or missing object is rendered on the main thread
    // as nothing.
    m_renderTimer.stop();
    // What renders now supersedes what the background was rendering.
    if (m_background)
        m_background->cancel();
    m_renderAgain = false;
    ManagedObject *object = m_object.get();
    if (object && !object->isDeleted() && renderInBackground(*object)) {
        m_ui->progressIndicator->show();
        return;
    }
    renderOnMainThread();
}

bool INPreviewViewController::renderInBackground(ManagedObject &object)
{
    if (!m_background || !m_rendersInBackground)
        return false;
    ManagedObjectHold shown(&object);
    // The callback compares its held object with the one shown now, so a result for an object that
    // has since been replaced is dropped.
    return m_background->render(object, [this, shown](const INPreviewBackgroundRenderer::Result &result) {
        if (shown.get() != m_object.get())
            return;
        // An incomplete background result is redone on the main thread.
        if (!result.complete) {
            renderOnMainThread();
            return;
        }
        showRendering(result.pdf, result.error);
        // Edits that arrived while this rendering ran are followed now, once.
        if (std::exchange(m_renderAgain, false))
            followEdit();
    });
}

void INPreviewViewController::renderOnMainThread()
{
    m_renderAgain = false;
    ManagedObject *object = m_object.get();
    if (object && object->isDeleted())
        object = nullptr;
    Error error;
    const QByteArray pdf = object ? generatePDFDocumentForObject(*object, &error) : QByteArray();
    showRendering(pdf, error);
}

void INPreviewViewController::followEdit()
{
    m_renderTimer.stop();
    ManagedObject *object = m_object.get();
    // Without the background path, a timed edit is a plain full rendering.
    if (!object || object->isDeleted() || !m_background || !m_rendersInBackground) {
        generatePreview();
        return;
    }
    // A background rendering under way is not cancelled. It is left to finish and be shown, and
    // the edit is followed from its callback through m_renderAgain.
    if (m_background->isRendering()) {
        m_renderAgain = true;
        return;
    }
    if (!renderInBackground(*object))
        renderOnMainThread();
}

void INPreviewViewController::showRendering(const QByteArray &pdf, const Error &error)
{
    ManagedObject *object = m_object.get();
    m_ui->progressIndicator->hide();
    m_pages->setDocument(pdf);
    // An empty PDF counts as empty only with an object. With no object, no message is shown and
    // the scroll area shows blank pages.
    const bool empty = pdf.isEmpty() && object;
    m_ui->emptyLabel->setText(error.localizedDescription());
    // While the designer is shown the pages wait behind it.
    const bool designing = isShowingLayoutDesigner();
    m_ui->emptyLabel->setVisible(empty && !designing);
    m_ui->scrollArea->setVisible(!empty && !designing);
    if (m_fitsWidth)
        fitWidth();
    emit previewGenerated();
}

void INPreviewViewController::scheduleRender()
{
    // The timer is not restarted by later changes, so steady typing still renders once per
    // interval rather than never.
    if (!m_renderTimer.isActive())
        m_renderTimer.start();
}

void INPreviewViewController::workbenchWillClose()
{
    saveLayoutContent();
}

void INPreviewViewController::updateLayoutChooser()
{
    // The guard is held across clear, addItem and setCurrentIndex, each of which emits
    // currentIndexChanged.
    m_updatingChooser = true;
    m_ui->layoutChooser->clear();
    MOLayout *current = layout();
    if (m_context) {
        for (const QString &scope : filterPredicateScopes()) {
            for (MOLayout *candidate : MOLayoutContent::layoutsByScope(scope, *m_context))
                m_ui->layoutChooser->addItem(candidate->name(), candidate->toVariant());
        }
    }
    // Index -1 leaves the chooser blank when the current layout is null or not among the listed
    // scopes. If a layout is listed more than once, the last match wins.
    int index = -1;
    for (int i = 0; i < m_ui->layoutChooser->count(); ++i) {
        if (ManagedObject::fromVariant(m_ui->layoutChooser->itemData(i)) == current)
            index = i;
    }
    m_ui->layoutChooser->setCurrentIndex(index);
    m_ui->layoutChooser->setEnabled(m_ui->layoutChooser->count() > 0);
    m_updatingChooser = false;
}

void INPreviewViewController::updateSortPopUp()
{
    ManagedObject *object = m_object.get();
    const QStringList keyPaths = m_delegate && object ? m_delegate->availableSortDescriptorKeyPathsForObject(*object)
                                                      : QStringList();
    const QString key = m_delegate && object ? m_delegate->userDefaultsSortingKeyForObject(*object) : QString();
    m_sortPopUpButton->setUserDefaultsKey(key);
    m_sortPopUpButton->setAvailableSortDescriptorKeyPaths(keyPaths);
    // The pop-up shows only when the delegate gives both a defaults key and key paths.
    m_ui->sortBox->setVisible(!key.isEmpty() && !keyPaths.isEmpty());
}

void INPreviewViewController::setSortingDefaults(UserDefaults *defaults)
{
    // The button is remade only for different defaults, because it is bound to the defaults it was
    // made with. The pop-up is refreshed either way.
    if (defaults != m_sortingDefaults) {
        m_sortingDefaults = defaults;
        makeSortPopUpButton();
    }
    updateSortPopUp();
}

void INPreviewViewController::makeSortPopUpButton()
{
    // The button keeps its choice in the defaults it is made with.
    delete m_sortPopUpButton;
    m_sortPopUpButton = new INSortPopUpButton(m_ui->sortBox, m_sortingDefaults);
    m_sortPopUpButton->setObjectName(QStringLiteral("sortPopUpButton"));
    m_sortPopUpButton->setToolTip(localizedAppString(QStringLiteral("Sort By")));
    m_ui->sortLayout->addWidget(m_sortPopUpButton);
    // The data source reads the order from the defaults the button has just written.
    connect(m_sortPopUpButton, &INSortPopUpButton::sortDescriptorChosen, this, &INPreviewViewController::generatePreview);
}

INSortPopUpButton *INPreviewViewController::sortPopUpButton() const
{
    return m_sortPopUpButton;
}

bool INPreviewViewController::isSortPopUpVisible() const
{
    return !m_ui->sortBox->isHidden();
}

QToolButton *INPreviewViewController::sendButton() const
{
    return m_ui->sendButton;
}

void INPreviewViewController::setFitsWidth(bool fits)
{
    m_fitsWidth = fits;
    if (fits)
        fitWidth();
}

void INPreviewViewController::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // The scroll area takes its new size once the layout has run.
    if (m_fitsWidth)
        QTimer::singleShot(0, this, [this] {
            // Checked again at run time, since the user may have zoomed between the resize and
            // this deferred call.
            if (m_fitsWidth)
                fitWidth();
        });
}

void INPreviewViewController::zoomIn()
{
    m_fitsWidth = false;
    // Any manual zoom ends fit-to-width, so later resizes and renderings keep the user's zoom.
    m_pages->setZoom(m_pages->zoom() * kZoomStep);
    updateZoomLabel();
}

void INPreviewViewController::zoomOut()
{
    m_fitsWidth = false;
    m_pages->setZoom(m_pages->zoom() / kZoomStep);
    updateZoomLabel();
}

void INPreviewViewController::fitWidth()
{
    m_fitsWidth = true;
    // The flag is set even with no pages, so the next rendering, which calls fitWidth in
    // showRendering, fits the page then.
    if (m_pages->pageCount() == 0)
        return;
    // The view's width divided by its zoom gives the unzoomed page width, and room for a vertical
    // scroll bar is left. For example, a hint of 1190 at zoom 2 gives 595. With a viewport of 700
    // and a bar of 15, 685 / 595 gives a zoom of about 1.15, shown as "115 %".
    const double pageWidth = m_pages->sizeHint().width() / m_pages->zoom();
    const int available = m_ui->scrollArea->viewport()->width() - m_ui->scrollArea->verticalScrollBar()->sizeHint().width();
    m_pages->setZoom(available / pageWidth);
    updateZoomLabel();
}

void INPreviewViewController::updateZoomLabel()
{
    m_ui->zoomLabel->setText(QStringLiteral("%1 %").arg(qRound(m_pages->zoom() * 100)));
}
