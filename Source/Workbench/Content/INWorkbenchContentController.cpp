/*
 * Runs one list pane of the workbench. It combines a filter chosen from a menu, a content
 * predicate and a search into one predicate, keeps the chosen order in the user defaults, and
 * feeds both to an ArrayController that fetches the pane's entity from the window's context.
 * Changes made by the user go through fetchPredicate and applySortDescriptors, which hand the
 * fetch to BackgroundFilterFetch when it takes it and otherwise filter or sort here; setters
 * called from code go through applyPredicate. Nothing is fetched until startFetching sets
 * m_fetching, and the window's closing notification calls teardown, which drops every object of
 * the context.
 */
#include "Workbench/Content/INWorkbenchContentController.h"

#include "Additions/UserDefaultsAdditions.h"
#include "Platform/Core/Assert.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/RelationshipDescription.h"
#include "Platform/Predicates/CompoundPredicate.h"
#include "ViewsAndControls/Commands/DelayedCalls.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Controls/Icons.h"
#include "ViewsAndControls/Controls/INSortPopUpButton.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "Workbench/Content/BackgroundFilterFetch.h"
#include "Workbench/Sidebar/INWorkbenchSidebarViewController.h"
#include "Workbench/View/INWorkbenchDetailViewController.h"
#include "Workbench/View/INWorkbenchViewController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include "ui_WorkbenchContent.h"

#include <QElapsedTimer>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QSignalBlocker>
#include <QTableView>
#include <QToolButton>

#include <utility>

namespace {

// Name under which a pending selection is scheduled, so that a newer selectObject cancels it.
const QString kSelectObjectCall = QStringLiteral("selectObject");
const QString kTitleEntryName = QStringLiteral("titleEntry");
// Typing searches once it pauses this long, so a long list is not filtered again at every key.
const QString kSearchCall = QStringLiteral("search");
constexpr int kSearchDelayMilliseconds = 250;

// Whether a key path from the entity reaches through a to-many relationship: a search then asks whether
// any of the values it reaches holds the text.
bool reachesThroughToMany(const EntityDescription *entity, const QString &keyPath)
{
    // Each segment is looked up as a relationship. The first name that is no relationship, an
    // attribute, ends the walk with false, and a to-one relationship moves on to its destination.
    // For example, client.company gives false at company, while client.contacts.lastName gives
    // true where contacts is to-many. A null entity gives false.
    for (const QString &name : keyPath.split(QLatin1Char('.'))) {
        const RelationshipDescription *relationship = entity ? entity->relationship(name) : nullptr;
        if (!relationship)
            return false;
        if (relationship->toMany)
            return true;
        entity = relationship->destination;
    }
    return false;
}

// When a new filter or order of the list is fetched in the background: a search looks for its text in every
// row of the list, however quickly the list's keys came; a new order of a long list sorts every row.
BackgroundFilterFetch::When whenFetchedInBackground(const PredicatePtr &search, bool reordered)
{
    using When = BackgroundFilterFetch::When;
    // A search always goes to the background; without one, only a new order also counts the list's
    // length.
    if (search)
        return When::Always;
    return reordered ? When::AFetchWasLongOrTheListIsLong : When::AFetchWasLong;
}

} // namespace

INWorkbenchContentController::INWorkbenchContentController(INWorkbench *workbench, QObject *parent)
    : INViewController(parent)
    , m_workbench(workbench)
    , m_arrayController(new ArrayController(this))
    , m_filterFetch(new BackgroundFilterFetch(*m_arrayController, this))
    , m_delayedCalls(new DelayedCalls(this))
    , m_filterMenu(std::make_unique<QMenu>())
{
    // The menu lives with the controller, so the filter works before and without its view.
    connect(m_filterMenu.get(), &QMenu::aboutToShow, this, [this] { refreshAvailableFilterPredicates(); });
    AMBREL_ASSERT(workbench, "Workbench expected");
    // On the window's closing, the subclass hook runs first and teardown follows, releasing the
    // context's objects.
    m_willClose = workbench->notificationCenter().observe(INWorkbench::kWillCloseNotification, workbench,
                                                          [this](const Notification &notification) {
                                                              workbenchWillClose(notification);
                                                              teardown();
                                                          });
    connect(m_arrayController, &ArrayController::selectedObjectsChanged, this,
            &INWorkbenchContentController::arrayControllerSelectionDidChange);
    connect(m_arrayController, &ArrayController::arrangedObjectsChanged, this, [this] {
        // A selection waiting for rows not yet read is made once the list is whole, before
        // subclasses react to the new rows.
        if (m_selectionWhenWhole.isValid() && m_arrayController->isWhole())
            selectWhenWhole();
        arrangedObjectsDidChange();
    });
}

INWorkbenchContentController::~INWorkbenchContentController()
{
    // Pending calls capture this, so they are cancelled before the members they use go away.
    m_delayedCalls->cancelAll();
    // The table is detached from its model, and the pop-up from the menu this controller owns,
    // before both are destroyed with the controller.
    if (m_tableView)
        m_tableView->setModel(nullptr);
    if (m_predicatePopUpButton)
        m_predicatePopUpButton->setMenu(nullptr);
}

void INWorkbenchContentController::awakeFromInit()
{
    // Defaults: ascending by the first key path offered, or no order where the pane offers none.
    m_ascending = true;
    const QStringList keyPaths = availableSortDescriptorKeyPaths();
    m_selectedSortDescriptorKeyPath = keyPaths.isEmpty() ? QString() : keyPaths.first();
    // The order the user chose last time, when this pane still offers it.
    if (m_workbench) {
        const std::optional<SortDescriptor> stored
            = UserDefaultsAdditions::sortDescriptorForKey(m_workbench->userDefaults(), sortDefaultsKey());
        // A stored key path this pane no longer offers is ignored, leaving the default.
        if (stored && keyPaths.contains(stored->keyPath())) {
            m_selectedSortDescriptorKeyPath = stored->keyPath();
            m_ascending = stored->ascending();
        }
    }
    // The menu is built and the order stored before any fetch; m_fetching is still false here, so
    // applySortDescriptors fetches nothing.
    setupFilterPredicatePopUpButtonMenu();
    applySortDescriptors();
}

ManagedObjectContext *INWorkbenchContentController::managedObjectContext() const
{
    return m_workbench ? m_workbench->managedObjectContext() : nullptr;
}

UndoManager *INWorkbenchContentController::undoManager() const
{
    // Undo follows the detail page on screen: its manager, or null when no page is chosen.
    INWorkbenchDetailViewController *shown = selectedDetailViewController();
    return shown ? shown->undoManager() : nullptr;
}

// --- Detail views ------------------------------------------------------------------------------------

void INWorkbenchContentController::setDetailViewControllers(const QList<INWorkbenchDetailViewController *> &controllers)
{
    m_detailViewControllers = controllers;
    // An index left out of range falls back to the first view, or to -1 when there are no views.
    if (controllers.isEmpty())
        m_detailSelectionIndex = -1;
    else if (m_detailSelectionIndex < 0 || m_detailSelectionIndex >= controllers.size())
        m_detailSelectionIndex = 0;
    emit detailViewControllersChanged();
}

void INWorkbenchContentController::setDetailSelectionIndex(int index)
{
    // Out-of-range indices and the current index are ignored; -1 shows no detail view.
    if (index < -1 || index >= m_detailViewControllers.size() || index == m_detailSelectionIndex)
        return;
    m_detailSelectionIndex = index;
    // A pane on screen shows the chosen view at once, whoever chose it.
    if (m_workbenchViewController && m_workbenchViewController->currentContentController() == this)
        m_workbenchViewController->updateDetailsView();
}

INWorkbenchDetailViewController *INWorkbenchContentController::selectedDetailViewController() const
{
    if (m_detailSelectionIndex < 0 || m_detailSelectionIndex >= m_detailViewControllers.size())
        return nullptr;
    return m_detailViewControllers.at(m_detailSelectionIndex);
}

void INWorkbenchContentController::updateDetailViewControllersWithRepresentedObject(const QVariant &object)
{
    // Every detail view gets the object, not only the one shown, so switching pages needs no
    // further update.
    for (INWorkbenchDetailViewController *controller : std::as_const(m_detailViewControllers))
        controller->setRepresentedObject(object);
}

// --- Filter ------------------------------------------------------------------------------------------

PredicatePtr INWorkbenchContentController::predicate() const
{
    QList<PredicatePtr> parts;
    // The parts present are combined in the order filter, content, search. None gives null,
    // meaning all rows; one part is returned as is; two or three are joined with AND.
    for (const PredicatePtr &part : { m_selectedFilterPredicate, m_contentPredicate, m_searchPredicate }) {
        if (part)
            parts.append(part);
    }
    if (parts.isEmpty())
        return nullptr;
    if (parts.size() == 1)
        return parts.first();
    return CompoundPredicate::andPredicate(parts);
}

void INWorkbenchContentController::setAvailableFilterPredicates(const FilterGroups &groups)
{
    m_availableFilterPredicates = groups;
    // A filter kept by its title is swapped for the predicate the new entry with that title
    // carries, so a rebuilt list whose predicates changed keeps the user's choice and refilters.
    if (m_selectedFilterPredicate && !m_selectedFilterTitle.isEmpty()) {
        for (const QList<FilterPredicate> &group : groups) {
            for (const FilterPredicate &entry : group) {
                if (entry.title == m_selectedFilterTitle && !isEqual(entry.predicate, m_selectedFilterPredicate)) {
                    m_selectedFilterPredicate = entry.predicate;
                    applyPredicate();
                }
            }
        }
    }
    setupFilterPredicatePopUpButtonMenu();
}

void INWorkbenchContentController::setupFilterPredicatePopUpButtonMenu()
{
    QMenu *menu = filterMenu();
    menu->clear();
    m_filterEntries.clear();
    // The first entry stands for the pull-down's title, as the state of "All" (index 1) is set by index.
    QAction *titleEntry = menu->addAction(QString());
    titleEntry->setObjectName(kTitleEntryName);
    titleEntry->setVisible(false);
    QAction *all = menu->addAction(localizedAppString(QStringLiteral("All")));
    all->setCheckable(true);
    // All maps to a null predicate, which refreshFilterMenuState matches when no filter is chosen.
    m_filterEntries.insert(all, nullptr);
    connect(all, &QAction::triggered, this, [this] { chooseFilterPredicate(nullptr); });
    menu->addSeparator();
    for (qsizetype group = 0; group < m_availableFilterPredicates.size(); ++group) {
        for (const FilterPredicate &entry : m_availableFilterPredicates.at(group)) {
            QAction *action = menu->addAction(localizedAppString(entry.title));
            action->setCheckable(true);
            m_filterEntries.insert(action, entry.predicate);
            // Each action's lambda captures its own copy of the entry.
            const FilterPredicate chosen = entry;
            connect(action, &QAction::triggered, this, [this, chosen] { chooseFilterPredicate(chosen.predicate); });
        }
        // Separators go only between groups, never after the last.
        if (group + 1 < m_availableFilterPredicates.size())
            menu->addSeparator();
    }
    refreshFilterMenuState();
}

QMenu *INWorkbenchContentController::filterMenu() const
{
    return m_filterMenu.get();
}

void INWorkbenchContentController::refreshFilterMenuState()
{
    QMenu *menu = filterMenu();
    QAction *chosen = nullptr;
    // Every filter entry is unchecked, and then only the first one whose predicate equals the
    // selection is checked, so two entries with equal predicates never both show checked. The
    // hidden title entry and the separators are not in m_filterEntries and are skipped.
    for (QAction *action : menu->actions()) {
        if (!m_filterEntries.contains(action))
            continue;
        const bool matches = isEqual(m_filterEntries.value(action), m_selectedFilterPredicate);
        if (matches && !chosen)
            chosen = action;
        action->setChecked(false);
    }
    if (chosen)
        chosen->setChecked(true);
    // The button shows the chosen entry's title, or All when no entry matches.
    if (m_predicatePopUpButton)
        m_predicatePopUpButton->setText(chosen ? chosen->text() : localizedAppString(QStringLiteral("All")));
}

void INWorkbenchContentController::setSelectedFilterPredicate(const PredicatePtr &predicate)
{
    // Set from code: the list is filtered at once and any background fetch is dropped. A menu
    // choice goes through chooseFilterPredicate instead, which may fetch in the background.
    takeSelectedFilterPredicate(predicate);
    applyPredicate();
}

void INWorkbenchContentController::chooseFilterPredicate(const PredicatePtr &predicate)
{
    takeSelectedFilterPredicate(predicate);
    fetchPredicate();
}

void INWorkbenchContentController::fetchPredicate()
{
    // In the order chosen: an order still coming from the background comes with the filter.
    if (!m_fetching || isEqual(predicate(), m_arrayController->filterPredicate())
        || !m_filterFetch->start(predicate(), [this] { emit predicateChanged(); },
                                 whenFetchedInBackground(m_searchPredicate, false), sortDescriptors()))
        applyPredicate();
}

void INWorkbenchContentController::takeSelectedFilterPredicate(const PredicatePtr &predicate)
{
    m_selectedFilterPredicate = predicate;
    m_selectedFilterTitle.clear();
    for (const QList<FilterPredicate> &group : std::as_const(m_availableFilterPredicates)) {
        for (const FilterPredicate &entry : group) {
            // The title comes from the first entry whose predicate equals the new one. A predicate
            // no entry has leaves the title empty, so setAvailableFilterPredicates never replaces
            // it.
            if (predicate && m_selectedFilterTitle.isEmpty() && isEqual(entry.predicate, predicate))
                m_selectedFilterTitle = entry.title;
        }
    }
    refreshFilterMenuState();
}

void INWorkbenchContentController::setContentPredicate(const PredicatePtr &predicate)
{
    m_contentPredicate = predicate;
    applyPredicate();
}

void INWorkbenchContentController::setSearchPredicate(const PredicatePtr &predicate)
{
    m_searchPredicate = predicate;
    if (!predicate) {
        // Clearing the search also drops a typed search still waiting out its delay, so it cannot
        // bring the search back.
        m_delayedCalls->cancel(kSearchCall);
        m_searchText.clear();
        if (m_searchField)
            m_searchField->clear();
    }
    applyPredicate();
}

void INWorkbenchContentController::setSearchText(const QString &text)
{
    takeSearchText(text);
    applyPredicate();
}

void INWorkbenchContentController::searchFor(const QString &text)
{
    takeSearchText(text);
    fetchPredicate();
}

void INWorkbenchContentController::takeSearchText(const QString &text)
{
    // Trimmed: blank text, or a pane with no search key paths, means no search.
    m_searchText = text.trimmed();
    const QStringList keyPaths = searchKeyPaths();
    if (m_searchText.isEmpty() || keyPaths.isEmpty()) {
        m_searchPredicate = nullptr;
        return;
    }
    ManagedObjectContext *context = managedObjectContext();
    // Without a coordinator the entity is null, and every path is tested without ANY.
    const EntityDescription *entity = context && context->persistentStoreCoordinator()
        ? context->persistentStoreCoordinator()->model().entity(entityName())
        : nullptr;
    QStringList parts;
    QVariantList arguments;
    // Each key path adds one CONTAINS test that ignores case and diacritics, and the tests are
    // joined with OR. For the client paths, where contacts is to-many, the format reads "%K
    // CONTAINS[cd] %@ OR ANY %K CONTAINS[cd] %@ OR ANY %K CONTAINS[cd] %@", with arguments
    // alternating key path and text.
    for (const QString &keyPath : keyPaths) {
        parts << (reachesThroughToMany(entity, keyPath) ? QStringLiteral("ANY %K CONTAINS[cd] %@")
                                                        : QStringLiteral("%K CONTAINS[cd] %@"));
        arguments << keyPath << m_searchText;
    }
    m_searchPredicate = Predicate::parse(parts.join(QStringLiteral(" OR ")), arguments);
}

void INWorkbenchContentController::applyPredicate()
{
    // A filter fetched in the background is older than this predicate; the whole list of this one, still
    // coming, is not.
    if (!m_filterFetch->isFetchingWholeList() || !isEqual(predicate(), m_arrayController->filterPredicate()))
        m_filterFetch->cancel();
    // Before the first fetch the parts are only kept; startFetching applies them.
    if (m_fetching)
        filterList();
    emit predicateChanged();
}

void INWorkbenchContentController::filterList()
{
    // An order chosen while the list was fetched in the background is taken here too.
    const bool reordered = sortDescriptors() != m_arrayController->sortDescriptors();
    // Nothing to do when order and filter already match and the list is either whole or being
    // fetched whole.
    if (!reordered && isEqual(predicate(), m_arrayController->filterPredicate())
        && (m_arrayController->isWhole() || m_filterFetch->isFetchingWholeList()))
        return;
    QElapsedTimer fetching;
    fetching.start();
    if (reordered)
        m_arrayController->setSortDescriptors(sortDescriptors());
    m_arrayController->setFilterPredicate(predicate());
    // The time counts toward whether the list's next filter goes to the background.
    m_filterFetch->noteFetchTime(std::chrono::milliseconds(fetching.elapsed()));
}

// --- Sort --------------------------------------------------------------------------------------------

QString INWorkbenchContentController::sortDefaultsKey() const
{
    // A controller key X stores its order under XSortDescriptor.
    return m_controllerKey + QStringLiteral("SortDescriptor");
}

QList<SortDescriptor> INWorkbenchContentController::sortDescriptors() const
{
    // The order uses one key path only. nr sorts naturally, so 10 comes after 9 instead of after
    // 1; other keys compare plainly.
    if (m_selectedSortDescriptorKeyPath.isEmpty())
        return {};
    const bool natural = m_selectedSortDescriptorKeyPath == QStringLiteral("nr");
    return { SortDescriptor(m_selectedSortDescriptorKeyPath, m_ascending,
                            natural ? SortDescriptor::Comparison::Natural : SortDescriptor::Comparison::Compare) };
}

void INWorkbenchContentController::setSelectedSortDescriptorKeyPath(const QString &keyPath)
{
    m_selectedSortDescriptorKeyPath = keyPath;
    applySortDescriptors();
}

void INWorkbenchContentController::setAscending(bool ascending)
{
    m_ascending = ascending;
    applySortDescriptors();
}

void INWorkbenchContentController::applySortDescriptors()
{
    const QList<SortDescriptor> descriptors = sortDescriptors();
    // The order is stored under the pane's key even before anything is fetched; no order removes
    // the stored one.
    if (m_workbench && !m_controllerKey.isEmpty()) {
        UserDefaults &defaults = m_workbench->userDefaults();
        if (descriptors.isEmpty())
            defaults.removeValue(sortDefaultsKey());
        else
            UserDefaultsAdditions::setSortDescriptor(defaults, descriptors.first(), sortDefaultsKey());
    }
    // The pop-up is pointed at the same key, so it reads the order just stored.
    if (m_sortPopUpButton && !m_controllerKey.isEmpty())
        m_sortPopUpButton->setUserDefaultsKey(sortDefaultsKey());
    if (m_fetching) {
        const bool reordered = descriptors != m_arrayController->sortDescriptors();
        const bool wholeList = m_filterFetch->isFetchingWholeList();
        // filtering: a background fetch of a new filter is under way, not just the fetch of the
        // whole list.
        const bool filtering = m_filterFetch->isFetching() && !wholeList;
        // A long list's new order comes from the background, or that of a list one of whose fetches took
        // long, with the filter chosen (its rows may be still coming too): the list shows its rows greyed
        // meanwhile, as for a new filter.
        if (reordered
            && m_filterFetch->start(predicate(),
                                    [this] {
                                        // Once the reordered rows are in, the selection is
                                        // scrolled back into view.
                                        emit predicateChanged();
                                        scrollSelectionIntoView();
                                    },
                                    whenFetchedInBackground(m_searchPredicate, true), descriptors)) {
        } else if (filtering) {
            // The list is sorted with the filter chosen, not the one whose rows it shows until the fetch is in.
            m_filterFetch->cancel();
            filterList();
        } else if (reordered) {
            // The whole list in the old order is of no use: the new order fetches it whole here.
            m_filterFetch->cancel();
            // Timed like a filter, so a slow sort sends the next filter to the background.
            QElapsedTimer fetching;
            fetching.start();
            m_arrayController->setSortDescriptors(descriptors);
            m_filterFetch->noteFetchTime(std::chrono::milliseconds(fetching.elapsed()));
            scrollSelectionIntoView();
        }
    }
    // Emitted on every call, so the header's indicator follows even when nothing was fetched
    // again.
    emit sortDescriptorsChanged();
}

void INWorkbenchContentController::scrollSelectionIntoView()
{
    if (!m_tableView)
        return;
    // The row the user last chose among those selected, else the first selected.
    const QModelIndex current = m_arrayController->selectionModel()->currentIndex();
    const qsizetype row = current.isValid() && m_arrayController->selectionModel()->isRowSelected(current.row())
        ? current.row()
        : m_arrayController->selectionIndex();
    // A negative row means nothing to show, and the scroll is left as it is.
    if (row >= 0)
        m_tableView->scrollTo(m_arrayController->index(int(row), 0));
}

void INWorkbenchContentController::takeSortDescriptorFromPopUpButton()
{
    if (!m_sortPopUpButton)
        return;
    // Key path and direction come from the pop-up; applySortDescriptors then stores them again.
    m_selectedSortDescriptorKeyPath = m_sortPopUpButton->selectedSortDescriptorKeyPath();
    m_ascending = m_sortPopUpButton->ascending();
    applySortDescriptors();
}

// --- Selection ---------------------------------------------------------------------------------------

void INWorkbenchContentController::selectObject(const QVariant &object)
{
    // A value that is not a key-value object selects nothing.
    KeyValueCoding *target = KeyValue::object(object);
    if (!target)
        return;
    // A newer selection replaces both a scheduled one and one waiting for the whole list.
    m_delayedCalls->cancel(kSelectObjectCall);
    m_selectionWhenWhole.clear();
    m_selectionWhenWholeHold = {};
    // Pending changes are processed first, so the filter judges the object as it now stands.
    if (ManagedObjectContext *context = managedObjectContext())
        context->processPendingChanges();
    // The search is dropped first. Only if the object still fails what remains is the chosen
    // filter dropped too, and the content predicate is never touched. For example, an object
    // inside the chosen filter but not matching the search only clears the search.
    if (PredicatePtr filter = predicate(); filter && !filter->evaluate(object))
        setSearchPredicate(nullptr);
    if (PredicatePtr filter = predicate(); filter && !filter->evaluate(object))
        setSelectedFilterPredicate(nullptr);
    const ManagedObjectHold held(dynamic_cast<ManagedObject *>(target));
    // Run after a zero delay, once the filters changed above are in the list. The hold goes with
    // the call and, if the rows are not read yet, into m_selectionWhenWholeHold.
    m_delayedCalls->schedule(kSelectObjectCall, 0, [this, object, held] {
        // Among the rows of a long list not read yet: selected once they are.
        if (!m_arrayController->isWhole() && m_arrayController->indexOfObject(object) < 0) {
            m_selectionWhenWhole = object;
            m_selectionWhenWholeHold = held;
            return;
        }
        // Nothing to scroll when the list could not select the object.
        if (!m_arrayController->selectObject(object))
            return;
        if (m_tableView) {
            const qsizetype row = m_arrayController->indexOfObject(object);
            if (row >= 0)
                m_tableView->scrollTo(m_arrayController->index(int(row), 0));
        }
    });
}

void INWorkbenchContentController::selectWhenWhole()
{
    // Both fields are cleared before selectObject runs again; held keeps the object's hold across
    // that call.
    const QVariant object = std::exchange(m_selectionWhenWhole, QVariant());
    const ManagedObjectHold held = std::exchange(m_selectionWhenWholeHold, {});
    selectObject(object);
}

QVariantList INWorkbenchContentController::selectedObjectsByRecognizingTableRowClick() const
{
    const QList<qsizetype> selected = m_arrayController->selectionIndexes();
    // A right-click on an unselected row acts on that row alone, and one on a selected row acts on
    // the whole selection. m_clickedRow is set only while the row's menu is open.
    if (m_clickedRow >= 0 && m_clickedRow < m_arrayController->count() && !selected.contains(m_clickedRow))
        return { m_arrayController->objectAt(m_clickedRow) };
    return m_arrayController->selectedObjects();
}

void INWorkbenchContentController::arrayControllerSelectionDidChange()
{
    const QVariantList selected = m_arrayController->selectedObjects();
    // Detail views change only for a single selection; none or several leave them showing the last
    // object.
    if (selected.size() == 1)
        updateDetailViewControllersWithRepresentedObject(selected.first());
    m_selectedObjects = selected;
    // One hold for each selected managed object, replaced on every selection change.
    m_selectedHolds.clear();
    for (const QVariant &object : selected) {
        if (auto *stored = dynamic_cast<ManagedObject *>(KeyValue::object(object)))
            m_selectedHolds.emplace_back(stored);
    }
    emit selectedObjectsChanged();
}

QString INWorkbenchContentController::viewIdentifierForObject(const QVariant &object) const
{
    Q_UNUSED(object);
    // Default for panes to override: the same view identifier for every object.
    return QStringLiteral("item");
}

QMenu *INWorkbenchContentController::contextMenuForRow(int row)
{
    Q_UNUSED(row);
    // Default: no row menu, so a right-click on the list does nothing.
    return nullptr;
}

void INWorkbenchContentController::willBecomeCurrent()
{
    // Filter entries are refreshed before the first fetch, so the list is fetched with the current
    // ones.
    refreshAvailableFilterPredicates();
    startFetching();
}

// --- View --------------------------------------------------------------------------------------------

QWidget *INWorkbenchContentController::loadView()
{
    auto *view = new QWidget;
    // The form lives only in this method; viewDidLoad finds its widgets by object name.
    Ui::WorkbenchContent form;
    form.setupUi(view);
    InterfaceLocalizer().localize(view);
    return view;
}

void INWorkbenchContentController::viewDidLoad()
{
    QWidget *shown = view();
    // Each widget is optional: a name missing from the form leaves its pointer null and its setup
    // skipped.
    m_tableView = shown->findChild<QTableView *>(QStringLiteral("tableView"));
    m_filterFetch->setTableView(m_tableView);
    m_predicatePopUpButton = shown->findChild<QToolButton *>(QStringLiteral("predicatePopUpButton"));
    m_sortPopUpButton = shown->findChild<INSortPopUpButton *>(QStringLiteral("sortPopUpButton"));
    m_searchField = shown->findChild<QLineEdit *>(QStringLiteral("searchField"));

    m_arrayController->setColumns(columns());
    if (m_tableView) {
        // Tab leaves the list for the next control (the arrows move between rows); a pane whose cells
        // are walked by Tab turns it on again.
        m_tableView->setTabKeyNavigation(false);
        // Screen readers name the list by its pane ("Documents", "Contacts").
        m_tableView->setAccessibleName(title());
        // The name follows later title changes.
        connect(this, &INViewController::titleChanged, m_tableView, [this] { m_tableView->setAccessibleName(title()); });
        m_arrayController->attachView(m_tableView);
        // A click on a column's header sorts by it, as the sort pop-up does, and a second click reverses
        // the order; columns the pane offers no order for leave it. The header's indicator shows the order.
        QHeaderView *header = m_tableView->horizontalHeader();
        const auto showSortIndicator = [this, header] {
            // Signals are blocked, so setting the indicator reports no change back. A key path no
            // column shows gives -1, which hides the indicator.
            const int column = columnOfKeyPath(m_selectedSortDescriptorKeyPath);
            const QSignalBlocker quiet(header);
            header->setSortIndicatorShown(column >= 0);
            header->setSortIndicator(column, m_ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
        };
        header->setSectionsClickable(true);
        connect(header, &QHeaderView::sectionClicked, this, [this, showSortIndicator](int column) {
            const QList<ArrangedColumn> &shown = m_arrayController->columns();
            const QString keyPath = column >= 0 && column < shown.size() ? shown.at(column).keyPath : QString();
            if (!keyPath.isEmpty() && availableSortDescriptorKeyPaths().contains(keyPath)) {
                // A click on the current column reverses the direction, and any other column
                // starts ascending. For example, sorted by nr ascending, a click on nr gives
                // descending.
                m_ascending = keyPath == m_selectedSortDescriptorKeyPath ? !m_ascending : true;
                m_selectedSortDescriptorKeyPath = keyPath;
                applySortDescriptors();
            }
            // The header turned its own indicator on the click.
            showSortIndicator();
        });
        connect(this, &INWorkbenchContentController::sortDescriptorsChanged, header, showSortIndicator);
        showSortIndicator();
        m_tableView->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(m_tableView, &QWidget::customContextMenuRequested, this, [this](const QPoint &position) {
            const int row = m_tableView->indexAt(position).row();
            QMenu *menu = contextMenuForRow(row);
            if (!menu)
                return;
            // The row is kept only while the menu is open, for
            // selectedObjectsByRecognizingTableRowClick.
            m_clickedRow = row;
            menu->exec(m_tableView->viewport()->mapToGlobal(position));
            m_clickedRow = -1;
        });
    }
    if (m_predicatePopUpButton) {
        m_predicatePopUpButton->setMenu(filterMenu());
        m_predicatePopUpButton->setPopupMode(QToolButton::InstantPopup);
        m_predicatePopUpButton->setIcon(Icons::icon(QStringLiteral("view-filter")));
        // Hidden for a pane without filters.
        m_predicatePopUpButton->setHidden(m_availableFilterPredicates.isEmpty());
        refreshFilterMenuState();
    }
    if (m_sortPopUpButton) {
        // The button reads the order where the pane keeps it.
        if (m_workbench)
            m_sortPopUpButton->setUserDefaults(&m_workbench->userDefaults());
        m_sortPopUpButton->setAvailableSortDescriptorKeyPaths(availableSortDescriptorKeyPaths());
        if (!m_controllerKey.isEmpty())
            m_sortPopUpButton->setUserDefaultsKey(sortDefaultsKey());
        // Hidden for a pane that offers no order.
        m_sortPopUpButton->setHidden(availableSortDescriptorKeyPaths().isEmpty());
        connect(m_sortPopUpButton, &INSortPopUpButton::sortDescriptorChosen, this,
                &INWorkbenchContentController::takeSortDescriptorFromPopUpButton);
    }
    if (m_searchField) {
        // Hidden for a pane that offers no search key paths.
        m_searchField->setHidden(searchKeyPaths().isEmpty());
        m_searchField->setClearButtonEnabled(true);
        // Shows text searched for before the view was loaded.
        m_searchField->setText(m_searchText);
        connect(m_searchField, &QLineEdit::textEdited, this, [this](const QString &text) {
            // The search uses the text of this edit once 250 ms have passed.
            m_delayedCalls->schedule(kSearchCall, kSearchDelayMilliseconds, [this, text] { searchFor(text); });
        });
        // Return searches at once.
        connect(m_searchField, &QLineEdit::returnPressed, this, [this] {
            m_delayedCalls->cancel(kSearchCall);
            searchFor(m_searchField->text());
        });
    }
    // Fetching starts once the view exists, before the last selection is taken up again.
    startFetching();
    // The last selection is taken up again.
    if (!m_selectedObjects.isEmpty())
        selectObject(m_selectedObjects.last());
}

void INWorkbenchContentController::startFetching()
{
    // Runs once until teardown resets m_fetching. With no context or no entity name it stays
    // unfetched, and a later call tries again.
    if (m_fetching)
        return;
    ManagedObjectContext *context = managedObjectContext();
    const QString entity = entityName();
    if (!context || entity.isEmpty())
        return;
    m_fetching = true;
    // Filter and order are set on the controller before setFetch reads with them.
    m_arrayController->setFilterPredicate(predicate());
    m_arrayController->setSortDescriptors(sortDescriptors());
    Error error;
    QElapsedTimer fetching;
    fetching.start();
    // The rest, fetched on another thread, takes the context's unsaved changes as it comes in.
    const qsizetype firstRowsAbove = firstRowsFirstAbove();
    // The sidebar may have counted this list already, in the background as the window opened.
    const INWorkbenchSidebarViewController *sidebar = m_workbench ? m_workbench->sidebarViewController() : nullptr;
    // The sidebar's count is asked for only when firstRowsFirstAbove is positive.
    const std::optional<qsizetype> counted
        = firstRowsAbove > 0 && sidebar ? sidebar->currentCountOfSelectedNode(m_controllerKey, predicate()) : std::nullopt;
    // A failed read is reported, and the pane stays marked as fetching.
    if (!m_arrayController->setFetch(context, entity, {}, &error, firstRowsAbove, counted))
        qWarning("The list of %s cannot be read: %s", qPrintable(entity), qPrintable(error.toString()));
    // Times from earlier fetches no longer count; this fetch's time is the first one noted.
    m_filterFetch->forgetFetchTimes();
    m_filterFetch->noteFetchTime(std::chrono::milliseconds(fetching.elapsed()));
    // The rows past the first come from the background, else from a fetch here.
    if (!m_arrayController->isWhole() && !m_filterFetch->startWholeList({}))
        m_arrayController->setFilterPredicate(m_arrayController->filterPredicate());
}

void INWorkbenchContentController::teardown()
{
    // The context goes with the window: nothing of it may stay here.
    m_delayedCalls->cancelAll();
    m_filterFetch->cancel();
    m_selectionWhenWhole.clear();
    m_selectionWhenWholeHold = {};
    m_fetching = false;
    // The list drops its rows.
    m_arrayController->setContent({});
    m_selectedObjects.clear();
    m_selectedHolds.clear();
    m_contentPredicate = nullptr;
    m_selectedFilterPredicate = nullptr;
    m_searchPredicate = nullptr;
    m_availableFilterPredicates.clear();
    setRepresentedObject({});
    // With the workbench gone managedObjectContext is null, so a later startFetching does nothing.
    m_workbench = nullptr;
}

int INWorkbenchContentController::columnOfKeyPath(const QString &keyPath) const
{
    const QList<ArrangedColumn> &columns = m_arrayController->columns();
    // Index of the first column that shows the key path; -1 for an empty key path or none, which
    // hides the header's indicator.
    for (qsizetype index = 0; index < columns.size(); ++index) {
        if (!keyPath.isEmpty() && columns.at(index).keyPath == keyPath)
            return int(index);
    }
    return -1;
}
