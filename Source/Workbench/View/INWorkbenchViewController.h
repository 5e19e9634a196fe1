// The right-hand side of the workbench window: the current list pane (a content controller) beside the
// detail side, which shows the detail view of the one selected object (several offered through a
// segmented control) or, when nothing or several objects are selected, the pane's action buttons. Both
// sides are navigation stacks. The split between them is kept per database by the workbench.
// Owned by the workbench; main thread only.
#pragma once

#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Workbench/View/INNavigationViewController.h"

#include "Workbench/View/INViewController.h"

#include <QMetaObject>
#include <QPointer>

#include <memory>

class INNavigationViewController;
class INSplitViewController;
class INWorkbench;
class INWorkbenchActionButtonsViewController;
class INWorkbenchContentController;
class ListPaneWidth;
class ManagedObjectContext;
class QLabel;
class QSplitter;
class QTabBar;
namespace Ui {
class WorkbenchView;
}

class INWorkbenchViewController : public INViewController
{
    Q_OBJECT

public:
    explicit INWorkbenchViewController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INWorkbenchViewController() override;

    ManagedObjectContext *managedObjectContext() const { return m_context; }
    void setManagedObjectContext(ManagedObjectContext *context) { m_context = context; }
    INNavigationViewController *navigationViewController() const { return m_navigation; }
    INNavigationViewController *detailNavigationViewController() const { return m_detailNavigation; }
    INWorkbenchActionButtonsViewController *actionButtonsViewController();

    // Makes the pane the root of the list side.
    void setContentController(INWorkbenchContentController *controller);
    // Pushes the pane on the list side (a nested list).
    void pushContentController(INWorkbenchContentController *controller);
    INWorkbenchContentController *currentContentController() const;
    void setDetailViewController(INViewController *controller);
    void pushDetailViewController(INViewController *controller);
    void setDetailTitle(const QString &title);

    // Shows on the detail side what the current pane's selection calls for.
    void updateDetailsView();
    // Whether a pane just shown has yet to show its selection's details: they follow once the window has
    // drawn the list and rested (a change of the selection shows them at once).
    bool isDetailsViewPending() const { return m_detailsPending; }
    void updateSegmentedControl();
    // The list title, while the list side holds just its root.
    void updateNavigationView();
    // A segment was chosen: the edit in progress must end first; when it refuses nothing changes.
    void segmentedControlClicked(int index);

    QSplitter *splitView() const;
    // The list's share of the split view; null before the view is loaded.
    ListPaneWidth *listPaneWidth() const { return m_listWidth; }
    QLabel *titleTextField() const;
    QLabel *detailTitleTextField() const;
    QTabBar *segmentedControl() const;
    // The first control inside `container` that Tab would reach (visible, enabled, taking Tab), or null.
    // Widgets made before the window they are shown in stand elsewhere in its focus chain, so the whole
    // chain is searched.
    static QWidget *firstTabStopIn(QWidget *container);

signals:
    // The details that were pending are shown (or the pane has none to show).
    void pendingDetailsShown();

protected:
    // Tab from the detail views' tab bar goes into the detail view shown.
    bool eventFilter(QObject *watched, QEvent *event) override;
    QWidget *loadView() override;

private:
    void navigationWillPerformAction();
    void navigationDidPerformAction();

    QPointer<INWorkbench> m_workbench;
    QPointer<ManagedObjectContext> m_context;
    INNavigationViewController *m_navigation;
    INNavigationViewController *m_detailNavigation;
    INWorkbenchActionButtonsViewController *m_actionButtons = nullptr;
    INSplitViewController *m_split;
    ListPaneWidth *m_listWidth = nullptr;
    std::unique_ptr<Ui::WorkbenchView> m_ui;
    QMetaObject::Connection m_watchedSelection;
    bool m_updatingSegments = false;
    bool m_detailsPending = false;
};
