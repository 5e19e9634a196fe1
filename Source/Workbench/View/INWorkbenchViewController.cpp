/*
 * Builds the workbench window's split side from the WorkbenchView form: a navigation stack of list
 * panes on the left, a stack of detail controllers on the right, and a divider limited by an
 * INSplitViewController. When the list stack navigates, the selection watch moves to the new pane
 * and its details are deferred until after painting. updateDetailsView picks the selected object's
 * detail views or the action buttons, and shows either a single title or the segmented control.
 * m_updatingSegments marks tab changes made by code so they do not reach the pane.
 */
#include "Workbench/View/INWorkbenchViewController.h"

#include "Platform/Foundation/StringTables.h"
#include "ViewsAndControls/Additions/AfterPaint.h"
#include "ViewsAndControls/Bindings/EditorCommit.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "Workbench/Actions/INWorkbenchActionButtonsViewController.h"
#include "Workbench/Content/INWorkbenchContentController.h"
#include "Workbench/View/INNavigationViewController.h"
#include "Workbench/View/INSplitViewController.h"
#include "Workbench/View/INWorkbenchDetailViewController.h"
#include "Workbench/View/ListPaneWidth.h"
#include "Workbench/Workbench/INWorkbench.h"

#include "ui_WorkbenchView.h"

#include <QLabel>
#include <QSplitter>
#include <QKeyEvent>
#include <QTabBar>
#include <QVBoxLayout>

#include <utility>

namespace {

// The list pane is at least this wide and the details too, so neither side can vanish by dragging.
constexpr int kMinimumListWidth = 260;
// With these minimums, a 1000-pixel split (handle included) keeps its divider between 260 and 1000
// − 320 = 680.
constexpr int kMinimumDetailWidth = 320;
// Every pane's list reads its columns whole (the documents' texts with room for a client and a subject);
// the details take the rest, where in the window's first size a document's lines just fit unless they use
// second quantities.
constexpr int kInitialListWidth = 430;
// The details' width in the window's first size (1180 × 760): past it, a wider window gives the list a
// share too.
constexpr int kFirstDetailWidth = 580;

// Zero margins let the hosted view fill its host exactly.
void host(QWidget *hostView, QWidget *view)
{
    auto *layout = new QVBoxLayout(hostView);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view);
}

} // namespace

INWorkbenchViewController::INWorkbenchViewController(INWorkbench *workbench, QObject *parent)
    : INViewController(parent)
    , m_workbench(workbench)
    , m_navigation(new INNavigationViewController(this))
    , m_detailNavigation(new INNavigationViewController(this))
    , m_split(new INSplitViewController(this))
{
    connect(m_navigation, &INNavigationViewController::willPerformAction, this,
            &INWorkbenchViewController::navigationWillPerformAction);
    connect(m_navigation, &INNavigationViewController::didPerformAction, this,
            &INWorkbenchViewController::navigationDidPerformAction);
    // Details move in over the list and reveal it again when they go back.
    m_detailNavigation->setAnimation({INNavigationViewController::TransitionType::MoveIn,
                                      INNavigationViewController::TransitionSubtype::FromRight});
    m_detailNavigation->setBackAnimation({INNavigationViewController::TransitionType::Reveal,
                                          INNavigationViewController::TransitionSubtype::FromLeft});
    // The list is the first pane and the details the second. With adjustsSecondPanel false, the
    // detail pane takes the window's growth and the list keeps its width.
    m_split->minCoordinate = kMinimumListWidth;
    m_split->minCoordinate2 = kMinimumDetailWidth;
    m_split->adjustsSecondPanel = false;
}

INWorkbenchViewController::~INWorkbenchViewController()
{
    // Ends the watch on the current pane's selection, whose lambda calls into this object.
    disconnect(m_watchedSelection);
}

QWidget *INWorkbenchViewController::loadView()
{
    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::WorkbenchView>();
    m_ui->setupUi(view);
    InterfaceLocalizer().localize(view);
    QFont title = m_ui->titleTextField->font();
    title.setBold(true);
    m_ui->titleTextField->setFont(title);
    m_ui->detailTitleTextField->setFont(title);
    // The tab bar stays hidden until updateDetailsView finds more than one detail view to offer.
    m_ui->segmentedControl->setDrawBase(false);
    m_ui->segmentedControl->setExpanding(false);
    m_ui->segmentedControl->hide();
    connect(m_ui->segmentedControl, &QTabBar::currentChanged, this, &INWorkbenchViewController::segmentedControlClicked);
    m_ui->segmentedControl->installEventFilter(this);
    host(m_ui->listHost, m_navigation->view());
    host(m_ui->detailHost, m_detailNavigation->view());
    // The limits go on before the first sizes, so the splitter already has its stretch factors and
    // collapsibility.
    m_split->setSplitView(m_ui->splitView);
    m_ui->splitView->setSizes({ kInitialListWidth, kInitialListWidth * 2 });
    m_listWidth = new ListPaneWidth(m_ui->splitView, kInitialListWidth, kFirstDetailWidth, this);
    return view;
}

bool INWorkbenchViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Everything except key presses on the tab bar goes to the base filter.
    if (!m_ui || watched != m_ui->segmentedControl || event->type() != QEvent::KeyPress)
        return INViewController::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    // Modified Tab and other keys keep Qt's normal handling.
    if (key->key() != Qt::Key_Tab || key->modifiers() != Qt::NoModifier)
        return false;
    if (QWidget *first = firstTabStopIn(m_ui->detailHost)) {
        first->setFocus(Qt::TabFocusReason);
        return true;
    }
    // With no tab stop in the details, Qt moves focus as usual.
    return false;
}

QWidget *INWorkbenchViewController::firstTabStopIn(QWidget *container)
{
    // The focus chain is circular, so the walk stops once it is back at the container;
    // isAncestorOf skips widgets outside the container.
    for (QWidget *next = container->nextInFocusChain(); next && next != container; next = next->nextInFocusChain()) {
        if (container->isAncestorOf(next) && next->isVisible() && next->isEnabled() && (next->focusPolicy() & Qt::TabFocus))
            return next;
    }
    return nullptr;
}

INWorkbenchActionButtonsViewController *INWorkbenchViewController::actionButtonsViewController()
{
    // The buttons are made on first request, and only while the workbench still exists; otherwise
    // null is returned.
    if (!m_actionButtons && m_workbench)
        m_actionButtons = new INWorkbenchActionButtonsViewController(m_workbench, this);
    return m_actionButtons;
}

QSplitter *INWorkbenchViewController::splitView() const
{
    return m_ui ? m_ui->splitView : nullptr;
}

QLabel *INWorkbenchViewController::titleTextField() const
{
    return m_ui ? m_ui->titleTextField : nullptr;
}

QLabel *INWorkbenchViewController::detailTitleTextField() const
{
    return m_ui ? m_ui->detailTitleTextField : nullptr;
}

QTabBar *INWorkbenchViewController::segmentedControl() const
{
    return m_ui ? m_ui->segmentedControl : nullptr;
}

void INWorkbenchViewController::setContentController(INWorkbenchContentController *controller)
{
    // view() makes sure the form and both navigation views exist. The pane is wired to this
    // controller and told it becomes current before the stack shows it.
    view();
    controller->setWorkbenchViewController(this);
    controller->willBecomeCurrent();
    m_navigation->setRootViewController(controller);
}

void INWorkbenchViewController::pushContentController(INWorkbenchContentController *controller)
{
    view();
    controller->setWorkbenchViewController(this);
    controller->willBecomeCurrent();
    m_navigation->pushViewController(controller);
}

INWorkbenchContentController *INWorkbenchViewController::currentContentController() const
{
    return qobject_cast<INWorkbenchContentController *>(m_navigation->currentViewController());
}

void INWorkbenchViewController::setDetailViewController(INViewController *controller)
{
    view();
    m_detailNavigation->setRootViewController(controller);
    // Controllers that are not INWorkbenchDetailViewController are not reported to the pane.
    if (INWorkbenchContentController *current = currentContentController()) {
        if (auto *detail = qobject_cast<INWorkbenchDetailViewController *>(controller))
            current->didShowDetailViewController(detail);
    }
}

void INWorkbenchViewController::pushDetailViewController(INViewController *controller)
{
    view();
    m_detailNavigation->pushViewController(controller);
}

void INWorkbenchViewController::setDetailTitle(const QString &title)
{
    if (m_ui)
        m_ui->detailTitleTextField->setText(title);
}

void INWorkbenchViewController::updateDetailsView()
{
    // The pending flag is cleared on every path. pendingDetailsShown goes out on both exits when
    // the flag was set, so a waiter hears of it even with no current pane.
    const bool wasPending = std::exchange(m_detailsPending, false);
    INWorkbenchContentController *content = currentContentController();
    if (!content) {
        if (wasPending)
            emit pendingDetailsShown();
        return;
    }
    view();
    const QVariantList selected = content->selectedObjects();
    QList<INViewController *> candidates;
    INViewController *shown = nullptr;
    // With one selected object, the pane's detail views are the candidates, and the one shown is
    // the pane's choice or else the last. Example: three details and no choice shows the third,
    // with three segments.
    if (selected.size() == 1) {
        for (INWorkbenchDetailViewController *detail : content->detailViewControllers())
            candidates.append(detail);
        shown = content->selectedDetailViewController();
        if (!shown && !candidates.isEmpty())
            shown = candidates.last();
    } else {
        // With no selection or several selected objects, the action buttons show the pane's title
        // and actions for that case.
        INWorkbenchActionButtonsViewController *buttons = actionButtonsViewController();
        if (selected.isEmpty()) {
            buttons->setTitle(content->emptySelectionTitle());
            buttons->setActions(content->emptySelectionActions());
        } else {
            buttons->setTitle(content->multipleSelectionTitle());
            buttons->setActions(content->multipleSelectionActions());
        }
        shown = buttons;
        candidates.append(buttons);
    }
    // The root is also set again when a detail was pushed over it, which brings the stack back to
    // one level.
    if (m_detailNavigation->currentViewController() != shown || m_detailNavigation->viewControllers().size() > 1)
        setDetailViewController(shown);
    // One candidate shows a plain title and several show the segmented control. None (one object
    // with no detail views) leaves both as they were.
    if (candidates.size() == 1) {
        setDetailTitle(shown ? shown->title() : QString());
        m_ui->segmentedControl->hide();
        m_ui->detailTitleTextField->show();
    } else if (candidates.size() > 1) {
        updateSegmentedControl();
        m_ui->segmentedControl->show();
        m_ui->detailTitleTextField->hide();
    }
    if (wasPending)
        emit pendingDetailsShown();
}

void INWorkbenchViewController::updateSegmentedControl()
{
    INWorkbenchContentController *content = currentContentController();
    if (!content || !m_ui)
        return;
    // Guards segmentedControlClicked against the currentChanged signals that removing, adding and
    // selecting tabs emit here.
    m_updatingSegments = true;
    QTabBar *segments = m_ui->segmentedControl;
    while (segments->count() > 0)
        segments->removeTab(0);
    for (INWorkbenchDetailViewController *detail : content->detailViewControllers())
        segments->addTab(localizedAppString(detail->title()));
    segments->setCurrentIndex(content->detailSelectionIndex());
    m_updatingSegments = false;
}

void INWorkbenchViewController::segmentedControlClicked(int index)
{
    INWorkbenchContentController *content = currentContentController();
    // Ignores changes made by code, the −1 of an emptied tab bar, and the segment already chosen.
    if (!content || m_updatingSegments || index < 0 || index == content->detailSelectionIndex())
        return;
    QString why;
    // Editing in the window must commit before the pane's detail selection changes.
    if (!EditorCommit::commitEditing(view()->window(), &why)) {
        // The edit in progress keeps its page.
        m_updatingSegments = true;
        // The tab goes back to the pane's index under the guard, so the reset is not taken as a
        // click.
        m_ui->segmentedControl->setCurrentIndex(content->detailSelectionIndex());
        m_updatingSegments = false;
        return;
    }
    content->setDetailSelectionIndex(index);
}

void INWorkbenchViewController::updateNavigationView()
{
    // A pushed pane leaves the root's title in place.
    if (!m_ui || m_navigation->viewControllers().size() != 1)
        return;
    INWorkbenchContentController *content = currentContentController();
    m_ui->titleTextField->setText(content ? localizedAppString(content->title()) : QString());
}

void INWorkbenchViewController::navigationWillPerformAction()
{
    // The old pane's selection stops driving the detail side before the stack changes.
    disconnect(m_watchedSelection);
}

void INWorkbenchViewController::navigationDidPerformAction()
{
    updateNavigationView();
    // The new pane's list shows on this pass of the event loop, its selection's details (an editor with
    // its own views and reads) once the window has drawn the list and rested: the list does not wait for
    // them, the window answers input in between, and neither holds it long. Meanwhile the detail side
    // shows nothing of the pane before.
    INViewController *shownDetails = m_detailNavigation->currentViewController();
    // Details of the previous pane are cleared at once: when the shown controller is not among the
    // new pane's detail views, the detail side is emptied.
    if (INWorkbenchContentController *content = currentContentController(); content && shownDetails
        && !content->detailViewControllers().contains(qobject_cast<INWorkbenchDetailViewController *>(shownDetails))) {
        m_detailNavigation->setRootViewController(nullptr);
        setDetailTitle({});
        if (m_ui)
            m_ui->segmentedControl->hide();
    }
    // Only one deferred update runs at a time. A selection change in between runs
    // updateDetailsView and clears the flag, which turns the deferred call into nothing.
    if (!m_detailsPending) {
        m_detailsPending = true;
        AfterPaint::post(m_ui ? view() : nullptr, this, [this] {
            // A window closed meanwhile shows nothing more.
            if (m_detailsPending && !(m_workbench && m_workbench->isClosed()))
                updateDetailsView();
        });
    }
    // The list width follows the new pane's table view, or none.
    if (m_listWidth)
        m_listWidth->setList(currentContentController() ? currentContentController()->tableView() : nullptr);
    if (INWorkbenchContentController *content = currentContentController()) {
        // The QPointer and the current-pane test stop a deleted or replaced pane's signal from
        // updating the details.
        QPointer<INWorkbenchContentController> watched(content);
        m_watchedSelection = connect(content, &INWorkbenchContentController::selectedObjectsChanged, this, [this, watched] {
            if (watched && watched == currentContentController())
                updateDetailsView();
        });
    }
}
