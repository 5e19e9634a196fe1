// One list pane of the workbench (documents, contacts, catalogue, projects ...): the base of every pane.
// It owns the pane's list (an ArrayController over the store), composes the list's filter from the chosen
// filter, the sidebar node's content predicate and the search field (in that order), keeps the list's
// sort key and direction (in the user defaults, per pane), hands the one selected object to the pane's
// detail views, selects an object on request (clearing a search, then a filter, that hides it), and
// offers the titles and actions shown when nothing or several objects are selected.
// Made by the workbench through the registry of content controllers, once per pane and workbench.
// Main thread only.
//
// Subclasses name their entity, columns, sort keys, search keys and filters; the base's form
// ("WorkbenchContent") shows a filter pop-up, a sort pop-up, a search field and the list.
#pragma once

#include "ViewsAndControls/Controls/INSortPopUpButton.h"
#include "Workbench/View/INWorkbenchViewController.h"
#include "Workbench/Workbench/INWorkbench.h"
#include <QAction>
#include <QLineEdit>
#include <QTableView>
#include <QToolButton>

#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/ObjectStore/ManagedObjectHold.h"
#include "Platform/Predicates/Predicate.h"
#include "Platform/Predicates/SortDescriptor.h"
#include "ViewsAndControls/Controllers/ArrangedColumn.h"
#include "Workbench/Actions/INWorkbenchAction.h"
#include "Workbench/View/INViewController.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <vector>

class ArrayController;
class BackgroundFilterFetch;
class DelayedCalls;
class INSortPopUpButton;
class INWorkbench;
class INWorkbenchDetailViewController;
class INWorkbenchViewController;
class ManagedObjectContext;
class QLineEdit;
class QMenu;
class QTableView;
class QToolButton;
class UndoManager;

class INWorkbenchContentController : public INViewController
{
    Q_OBJECT

public:
    // An entry of the filter pop-up: its title (a key of the default string table) and predicate.
    struct FilterPredicate
    {
        QString title;
        PredicatePtr predicate;
    };
    using FilterGroups = QList<QList<FilterPredicate>>;

    // `workbench` must not be null ("Workbench expected").
    explicit INWorkbenchContentController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INWorkbenchContentController() override;
    // The part of setting up that asks the subclass (the first sort key): the registry calls it right
    // after making the controller.
    void awakeFromInit();

    INWorkbench *workbench() const { return m_workbench; }
    INWorkbenchViewController *workbenchViewController() const { return m_workbenchViewController; }
    void setWorkbenchViewController(INWorkbenchViewController *controller) { m_workbenchViewController = controller; }
    ManagedObjectContext *managedObjectContext() const;
    // The undo manager of the detail view shown, or null.
    UndoManager *undoManager() const;

    // --- The list ------------------------------------------------------------------------------------
    ArrayController *arrayController() const { return m_arrayController; }
    QTableView *tableView() const { return m_tableView; }
    // The selected objects of the list, as of its last change.
    const QVariantList &selectedObjects() const { return m_selectedObjects; }

    // --- Detail views --------------------------------------------------------------------------------
    const QList<INWorkbenchDetailViewController *> &detailViewControllers() const { return m_detailViewControllers; }
    // The pane's detail views (not owned: make them children of the pane). The selection stays on the
    // same index when it can, else the first; an empty list selects nothing.
    void setDetailViewControllers(const QList<INWorkbenchDetailViewController *> &controllers);
    int detailSelectionIndex() const { return m_detailSelectionIndex; }
    void setDetailSelectionIndex(int index);
    INWorkbenchDetailViewController *selectedDetailViewController() const;

    // --- Titles and actions of an empty or multiple selection ------------------------------------------
    virtual QString emptySelectionTitle() const { return m_emptySelectionTitle; }
    void setEmptySelectionTitle(const QString &title) { m_emptySelectionTitle = title; }
    virtual QString multipleSelectionTitle() const { return m_multipleSelectionTitle; }
    void setMultipleSelectionTitle(const QString &title) { m_multipleSelectionTitle = title; }
    virtual INWorkbenchActionGroups emptySelectionActions() const { return m_emptySelectionActions; }
    void setEmptySelectionActions(const INWorkbenchActionGroups &groups) { m_emptySelectionActions = groups; }
    virtual INWorkbenchActionGroups multipleSelectionActions() const { return m_multipleSelectionActions; }
    void setMultipleSelectionActions(const INWorkbenchActionGroups &groups) { m_multipleSelectionActions = groups; }

    // --- Filter ----------------------------------------------------------------------------------------
    // The list's filter: the chosen filter, the content predicate and the search predicate, those that
    // are set, in that order; none gives null, one gives itself, more their AND.
    PredicatePtr predicate() const;
    // A copy (the list is shared, so this costs a count): every change of the list offers the groups
    // anew, which would free a reference held by a caller that walks them while choosing.
    FilterGroups availableFilterPredicates() const { return m_availableFilterPredicates; }
    // Stores the groups and rebuilds the filter pop-up. A chosen filter whose title is offered again
    // takes the new entry's predicate, so filters built from the date stay current.
    void setAvailableFilterPredicates(const FilterGroups &groups);
    const PredicatePtr &selectedFilterPredicate() const { return m_selectedFilterPredicate; }
    void setSelectedFilterPredicate(const PredicatePtr &predicate);
    // As the filter pop-up chooses a filter: a list that took long to fetch last time is fetched in the
    // background, showing its rows before greyed until the new ones are in (BackgroundFilterFetch).
    void chooseFilterPredicate(const PredicatePtr &predicate);
    BackgroundFilterFetch &backgroundFilterFetch() const { return *m_filterFetch; }
    const PredicatePtr &contentPredicate() const { return m_contentPredicate; }
    void setContentPredicate(const PredicatePtr &predicate);
    const PredicatePtr &searchPredicate() const { return m_searchPredicate; }
    void setSearchPredicate(const PredicatePtr &predicate);
    // The text searched in the pane's search key paths (contains, without regard to case and accents); an
    // empty text clears the search.
    void setSearchText(const QString &text);
    // What the search field does once typing pauses: searches the text as a chosen filter is fetched.
    void searchFor(const QString &text);
    QMenu *filterMenu() const;
    QToolButton *predicatePopUpButton() const { return m_predicatePopUpButton; }

    // --- Sort ------------------------------------------------------------------------------------------
    // The key paths the sort pop-up offers; the first is the order of a new list.
    virtual QStringList availableSortDescriptorKeyPaths() const { return {}; }
    const QString &selectedSortDescriptorKeyPath() const { return m_selectedSortDescriptorKeyPath; }
    void setSelectedSortDescriptorKeyPath(const QString &keyPath);
    bool ascending() const { return m_ascending; }
    void setAscending(bool ascending);
    // One descriptor on the sort key path ("nr" in natural order), or none without a key path.
    QList<SortDescriptor> sortDescriptors() const;
    // Where the order is kept in the user defaults: the pane's key followed by "SortDescriptor".
    QString sortDefaultsKey() const;
    INSortPopUpButton *sortPopUpButton() const { return m_sortPopUpButton; }

    // --- Selection -------------------------------------------------------------------------------------
    // Selects the object on the next pass of the event loop (once the list rearranged), after clearing
    // the search and then the filter when they hide it. The content predicate is never cleared.
    void selectObject(const QVariant &object);
    // What a command of the list acts on: the clicked row's object alone when the click (a context menu)
    // was on a row outside the selection, else the selection.
    QVariantList selectedObjectsByRecognizingTableRowClick() const;
    // The row a context menu was asked for (-1: none); the list sets it while its menu shows.
    void setClickedRow(int row) { m_clickedRow = row; }
    // Gives the object to every detail view as its represented object.
    virtual void updateDetailViewControllersWithRepresentedObject(const QVariant &object);

    // The key under which the workbench made this pane (its class name).
    const QString &controllerKey() const { return m_controllerKey; }
    void setControllerKey(const QString &key) { m_controllerKey = key; }
    // The list's column that shows `keyPath`, or -1.
    int columnOfKeyPath(const QString &keyPath) const;

    // --- Hooks -----------------------------------------------------------------------------------------
    // The entity the list fetches (with its sub-entities); none: the subclass gives the content itself.
    virtual QString entityName() const { return {}; }
    virtual QList<ArrangedColumn> columns() const { return {}; }
    virtual QStringList searchKeyPaths() const { return {}; }
    // A list of more rows than this opens on its first rows, fetched at once, and takes the whole list from
    // the background when it is in (BackgroundFilterFetch::startWholeList); 0, the default: the whole list
    // is fetched at once.
    virtual qsizetype firstRowsFirstAbove() const { return 0; }
    virtual QString viewIdentifierForObject(const QVariant &object) const;
    virtual void arrangedObjectsDidChange() { }
    virtual void didShowDetailViewController(INWorkbenchDetailViewController *controller) { Q_UNUSED(controller); }
    // Filters that depend on the moment (the next months) are built again here; called before the filter
    // pop-up shows and whenever the pane is shown. The base does nothing.
    virtual void refreshAvailableFilterPredicates() { }
    // The menu of a row (null: none); asked each time a context menu is requested.
    virtual QMenu *contextMenuForRow(int row);
    // Before the pane is shown by the workbench view (again).
    void willBecomeCurrent();

signals:
    void selectedObjectsChanged();
    void predicateChanged();
    void sortDescriptorsChanged();
    void detailViewControllersChanged();

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;
    virtual void workbenchWillClose(const Notification &notification) { Q_UNUSED(notification); }

private:
    void arrayControllerSelectionDidChange();
    void applyPredicate();
    // Applies the predicate as the user changed it: in the background where the list took long to fetch.
    void fetchPredicate();
    // The search predicate of the text, before the predicate is applied.
    void takeSearchText(const QString &text);
    // The selected filter as chosen, before the predicate is applied.
    void takeSelectedFilterPredicate(const PredicatePtr &predicate);
    // Filters the list at once, timing the fetch.
    void filterList();
    void applySortDescriptors();
    // After a new order: the selected row (the current one among several) scrolled into view.
    void scrollSelectionIntoView();
    void setupFilterPredicatePopUpButtonMenu();
    void refreshFilterMenuState();
    void takeSortDescriptorFromPopUpButton();
    void startFetching();
    // Once the list is whole: the object selectObject could not find among the first rows.
    void selectWhenWhole();
    void teardown();

    QPointer<INWorkbench> m_workbench;
    QPointer<INWorkbenchViewController> m_workbenchViewController;
    QString m_controllerKey;
    ArrayController *m_arrayController;
    BackgroundFilterFetch *m_filterFetch;
    DelayedCalls *m_delayedCalls;
    NotificationCenter::Observation m_willClose;
    bool m_fetching = false;

    QVariantList m_selectedObjects;
    std::vector<ManagedObjectHold> m_selectedHolds;
    int m_clickedRow = -1;
    QVariant m_selectionWhenWhole;
    ManagedObjectHold m_selectionWhenWholeHold;

    QList<INWorkbenchDetailViewController *> m_detailViewControllers;
    int m_detailSelectionIndex = -1;

    QString m_emptySelectionTitle;
    QString m_multipleSelectionTitle;
    INWorkbenchActionGroups m_emptySelectionActions;
    INWorkbenchActionGroups m_multipleSelectionActions;

    FilterGroups m_availableFilterPredicates;
    PredicatePtr m_selectedFilterPredicate;
    QString m_selectedFilterTitle;
    PredicatePtr m_contentPredicate;
    PredicatePtr m_searchPredicate;
    QString m_searchText;
    std::unique_ptr<QMenu> m_filterMenu;
    QHash<const QAction *, PredicatePtr> m_filterEntries;

    QString m_selectedSortDescriptorKeyPath;
    bool m_ascending = true;

    QPointer<QTableView> m_tableView;
    QPointer<QToolButton> m_predicatePopUpButton;
    QPointer<INSortPopUpButton> m_sortPopUpButton;
    QPointer<QLineEdit> m_searchField;
};
