#include "Workbench/Sidebar/INWorkbenchSidebarViewController.h"

#include "Additions/ContextAdditions.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ContextChanges.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Storage/Document/INPersistentDocument.h"
#include "ViewsAndControls/Additions/LaterPass.h"
#include "ViewsAndControls/Commands/DelayedCalls.h"
#include "ViewsAndControls/Controls/Icons.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "Workbench/Actions/INWorkbenchActionRegistry.h"
#include "Workbench/Actions/WorkbenchActionMenus.h"
#include "Workbench/Content/INWorkbenchContentController.h"
#include "Workbench/Sidebar/INSidebarArchiveSection.h"
#include "Workbench/Sidebar/INSidebarOutlineView.h"
#include "Workbench/Sidebar/INSidebarRootItem.h"
#include "Workbench/Sidebar/INSidebarTreeModel.h"
#include "Workbench/Workbench/INWorkbench.h"

#include "ui_WorkbenchSidebarView.h"

#include <QAction>
#include <QEvent>
#include <QHash>
#include <QMenu>
#include <QToolButton>

namespace {

const QString kCountRefresh = QStringLiteral("countRefresh");
const QString kCountStart = QStringLiteral("countStart");
const QString kSelectPrefix = QStringLiteral("select:");
const QString kShowRestored = QStringLiteral("showRestored");
// How long the node's pane waits for the window's first paint at most.
constexpr int kFirstPaintWaitMilliseconds = 250;

// What names a node in the user defaults: its identifier, else the stored object it stands for (a
// document type, a category), which keeps its URI from one opening to the next.
QString selectionName(const INSidebarItem *node)
{
    if (!node->identifier().isEmpty())
        return node->identifier();
    const auto *object = dynamic_cast<const ManagedObject *>(KeyValue::object(node->representedObject()));
    return object && !object->objectID().isTemporaryID() ? object->objectID().uriRepresentation() : QString();
}

} // namespace

INWorkbenchSidebarViewController::INWorkbenchSidebarViewController(INWorkbench *workbench, QObject *parent)
    : INViewController(parent)
    , m_workbench(workbench)
    , m_delayedCalls(new DelayedCalls(this))
    , m_counter(std::make_unique<INSidebarCounter>([this](const INSidebarCounter::Wanted &wanted, std::optional<qsizetype> count) {
        if (!m_model)
            return;
        m_model->setCount(static_cast<const INSidebarItem *>(wanted.node), wanted.request, count);
        countTaken(wanted.node);
    }))
{
    if (workbench)
        m_willClose = workbench->notificationCenter().observe(INWorkbench::kWillCloseNotification, workbench,
                                                              [this](const Notification &) { workbenchWillClose(); });
}

INWorkbenchSidebarViewController::~INWorkbenchSidebarViewController()
{
    m_delayedCalls->cancelAll();
    disconnect(m_contextChanges);
    if (m_ui)
        m_ui->outlineView->setModel(nullptr);
}

QWidget *INWorkbenchSidebarViewController::loadView()
{
    ManagedObjectContext *context = m_workbench ? m_workbench->managedObjectContext() : nullptr;
    m_content = std::make_unique<INSidebarRootItem>(context);
    m_content->loadSidebarOrders(params());
    m_model = new INSidebarTreeModel(m_content.get(), this);
    m_model->setCountRequest([this](const INSidebarItem *item, quint64 request) { requestCount(item, request); });
    m_model->setDidReorder([this](INSidebarItem *parent) { saveOrder(parent); });

    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::WorkbenchSidebarView>();
    m_ui->setupUi(view);
    InterfaceLocalizer().localize(view);
    INSidebarOutlineView *outline = m_ui->outlineView;
    outline->setModel(m_model);
    if (m_workbench) {
        outline->setUserDefaults(&m_workbench->userDefaults());
        outline->setPath(m_workbench->filePath());
    }
    outline->expandSavedItems();
    connect(outline, &INSidebarOutlineView::rowPressed, this, [this](const QModelIndex &index) {
        // A click on the selected node applies it again (the list's filter may have moved on).
        if (m_model->itemForIndex(index) == selectedItem())
            outlineViewSelectionDidChange();
    });
    auto *removeAction = new QAction(outline);
    removeAction->setShortcuts({ QKeySequence::Delete, QKeySequence(Qt::Key_Backspace) });
    removeAction->setShortcutContext(Qt::WidgetShortcut);
    outline->addAction(removeAction);
    connect(removeAction, &QAction::triggered, this, &INWorkbenchSidebarViewController::remove);

    m_ui->addButton->setIcon(Icons::icon(QStringLiteral("list-add")));
    m_ui->addButton->setMenu(new QMenu(m_ui->addButton));
    connect(m_ui->addButton->menu(), &QMenu::aboutToShow, this, &INWorkbenchSidebarViewController::rebuildAddMenu);
    rebuildAddMenu();
    m_ui->removeButton->setIcon(Icons::icon(QStringLiteral("list-remove")));
    connect(m_ui->removeButton, &QToolButton::clicked, this, &INWorkbenchSidebarViewController::remove);

    if (context) {
        m_contextChanges = connect(context, &ManagedObjectContext::objectsDidChange, this, [this](const ObjectsChange &) {
            m_delayedCalls->schedule(kCountRefresh, kCountRefreshDelayMilliseconds, [this] {
                if (m_model)
                    m_model->invalidateCounts();
            });
        });
        // The counts that waited for the document's save (startCounting) are taken once it is made, or,
        // where the store refused it, here with the changes it left unsaved.
        const auto countWaiting = [this] {
            if (!m_wantedCounts.isEmpty())
                m_delayedCalls->schedule(kCountStart, 0, [this] { startCounting(); });
        };
        connect(context, &ManagedObjectContext::didSave, this, countWaiting);
        if (INPersistentDocument *document = m_workbench->document())
            connect(document, &INPersistentDocument::scheduledSaveFailed, this, countWaiting);
    }
    m_ui->addButton->setAccessibleName(localizedAppString(QStringLiteral("Add")));
    m_ui->removeButton->setAccessibleName(localizedAppString(QStringLiteral("Remove")));
    outline->setAccessibleName(localizedAppString(QStringLiteral("Sidebar")));
    // The node the user had when the window last closed opens again, else the first that has a pane, so
    // the window never opens on an empty list.
    const QString savedName = savedSelection();
    const auto find = [this](const QString &name) {
        return name.isEmpty() ? nullptr
                              : m_content->enumerateItems([&name](INSidebarItem *item) { return selectionName(item) == name; });
    };
    INSidebarItem *saved = find(savedName);
    auto *archive = dynamic_cast<INSidebarArchiveSection *>(m_content->itemForIdentifier(QStringLiteral("sent")));
    if (archive && archive->isReadingMonths()) {
        // A window closed on a month opens on it again: its node is waited for.
        if (!saved && !savedName.isEmpty()) {
            archive->finishReadingMonths();
            saved = find(savedName);
        }
        // Months that come later open as the user left them.
        archive->setMonthsShown([this] {
            if (m_ui)
                m_ui->outlineView->expandSavedItems();
        });
    }
    QModelIndex initial = saved ? m_model->indexForItem(saved) : QModelIndex();
    if (!initial.isValid() || !(m_model->flags(initial) & Qt::ItemIsSelectable))
        initial = firstSelectableIndex({});
    // A section the user collapsed stays so, even over the node selected in it.
    if (initial.isValid())
        outline->selectionModel()->setCurrentIndex(initial, QItemSelectionModel::ClearAndSelect);
    // The window shows its frame and sidebar first: the node's pane and its list follow on the next turn
    // of the event loop, unless another node is chosen before (a pane of another key shown meanwhile
    // takes the selection off the node).
    connect(outline->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &INWorkbenchSidebarViewController::outlineViewSelectionDidChange);
    if (initial.isValid()) {
        outline->viewport()->installEventFilter(this);
        m_delayedCalls->schedule(kShowRestored, 0, [this] { showRestoredPane(); });
    }
    return view;
}

void INWorkbenchSidebarViewController::showRestoredPane()
{
    // A window on screen draws itself first: the pane follows a pass of the event loop after that paint,
    // so the two are not one long hold of the window (and a window that never draws, a hidden one, gets
    // its pane at once or after a while).
    if (!m_paintedOnce && m_ui && m_ui->outlineView->window()->isVisible()) {
        m_delayedCalls->schedule(kShowRestored, kFirstPaintWaitMilliseconds, [this] { outlineViewSelectionDidChange(); });
        return;
    }
    outlineViewSelectionDidChange();
}

void INWorkbenchSidebarViewController::showRestoredPaneOnceCounted()
{
    // The paint asked for the node's count, taken in the background first of all: a long list opens on it
    // (currentCountOfSelectedNode) instead of counting itself on the main thread, the window free meanwhile.
    // The count always comes back (as none when the store cannot count), and counting here would take as
    // long while holding the window: no time limit.
    const INSidebarItem *node = selectedItem();
    if (node && m_model && m_model->isCountAwaited(node))
        m_restoreAwaitsCount = true;
    else
        outlineViewSelectionDidChange();
}

void INWorkbenchSidebarViewController::countTaken(const void *node)
{
    // The restored pane waited for this count: it opens on it now.
    if (m_restoreAwaitsCount && node == selectedItem()) {
        m_restoreAwaitsCount = false;
        m_delayedCalls->schedule(kShowRestored, 0, [this] { outlineViewSelectionDidChange(); });
    }
}

bool INWorkbenchSidebarViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && m_ui && watched == m_ui->outlineView->viewport()) {
        watched->removeEventFilter(this);
        // Once the paint is over, the pane comes after what the paint kept waiting (input, the window's
        // other events).
        LaterPass::post(this, [this] {
            m_paintedOnce = true;
            if (isRestoringPane())
                m_delayedCalls->schedule(kShowRestored, 0, [this] { showRestoredPaneOnceCounted(); });
        });
    }
    return INViewController::eventFilter(watched, event);
}

QModelIndex INWorkbenchSidebarViewController::firstSelectableIndex(const QModelIndex &parent) const
{
    for (int row = 0; row < m_model->rowCount(parent); ++row) {
        const QModelIndex index = m_model->index(row, 0, parent);
        if (m_model->flags(index) & Qt::ItemIsSelectable)
            return index;
        if (const QModelIndex below = firstSelectableIndex(index); below.isValid())
            return below;
    }
    return {};
}

QString INWorkbenchSidebarViewController::selectionDefaultsKey() const
{
    return m_workbench ? m_workbench->filePath() + QStringLiteral("/sidebarSelection") : QString();
}

QString INWorkbenchSidebarViewController::savedSelection() const
{
    const QString key = selectionDefaultsKey();
    return key.isEmpty() ? QString() : m_workbench->userDefaults().value(key).toString();
}

bool INWorkbenchSidebarViewController::isRestoringPane() const
{
    return m_delayedCalls->isPending(kShowRestored) || m_restoreAwaitsCount;
}

INSidebarOutlineView *INWorkbenchSidebarViewController::outlineView() const
{
    return m_ui ? m_ui->outlineView : nullptr;
}

QMenu *INWorkbenchSidebarViewController::addMenu() const
{
    return m_ui ? m_ui->addButton->menu() : nullptr;
}

INSidebarItem *INWorkbenchSidebarViewController::selectedItem() const
{
    if (!m_ui || !m_model)
        return nullptr;
    const QModelIndexList selected = m_ui->outlineView->selectionModel()->selectedRows();
    return selected.isEmpty() ? nullptr : m_model->itemForIndex(selected.first());
}

void INWorkbenchSidebarViewController::scheduleSelection(const QString &key, std::function<INSidebarItem *()> find)
{
    if (INSidebarItem *selected = selectedItem())
        m_delayedCalls->cancel(kSelectPrefix + selected->identifier());
    m_delayedCalls->schedule(kSelectPrefix + key, 0, [this, find = std::move(find)] {
        if (INSidebarItem *node = find())
            selectNode(node);
    });
}

void INWorkbenchSidebarViewController::selectNodeWithIdentifier(const QString &identifier)
{
    view();
    if (INSidebarItem *selected = selectedItem(); selected && selected->identifier() == identifier)
        return;
    scheduleSelection(identifier, [this, identifier] { return m_content ? m_content->itemForIdentifier(identifier) : nullptr; });
}

void INWorkbenchSidebarViewController::selectNodeWithRepresentedObject(const QVariant &object)
{
    view();
    scheduleSelection(QStringLiteral("object"),
                      [this, object] { return m_content ? m_content->itemForRepresentedObject(object) : nullptr; });
}

void INWorkbenchSidebarViewController::selectNode(INSidebarItem *node)
{
    if (!m_model || node == selectedItem())
        return;
    const QModelIndex index = m_model->indexForItem(node);
    // A node whose pane cannot be shown is not selected: the pane shown keeps its node.
    if (!index.isValid() || !(m_model->flags(index) & Qt::ItemIsSelectable))
        return;
    for (QModelIndex parent = index.parent(); parent.isValid(); parent = parent.parent())
        m_ui->outlineView->expand(parent);
    m_ui->outlineView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
    m_ui->outlineView->scrollTo(index);
}

void INWorkbenchSidebarViewController::deselectNode()
{
    if (m_ui)
        m_ui->outlineView->selectionModel()->clear();
}

void INWorkbenchSidebarViewController::contentControllerDidChange(const QString &contentControllerKey)
{
    if (const INSidebarItem *selected = selectedItem(); selected && selected->contentControllerKey() != contentControllerKey)
        deselectNode();
}

void INWorkbenchSidebarViewController::expandParentsForNodeWithRepresentedObject(const QVariant &object)
{
    view();
    INSidebarItem *node = m_content ? m_content->itemForRepresentedObject(object) : nullptr;
    if (!node)
        return;
    const QModelIndex parent = m_model->indexForItem(node->parent());
    if (parent.isValid())
        m_ui->outlineView->expand(parent);
}

void INWorkbenchSidebarViewController::outlineViewSelectionDidChange()
{
    m_delayedCalls->cancel(kShowRestored);
    m_restoreAwaitsCount = false;
    INSidebarItem *node = selectedItem();
    if (!node || node->contentControllerKey().isEmpty() || !m_workbench)
        return;
    if (const QString defaultsKey = selectionDefaultsKey(), name = selectionName(node); !defaultsKey.isEmpty() && !name.isEmpty())
        m_workbench->userDefaults().setValue(name, defaultsKey);
    const QString key = node->contentControllerKey();
    INWorkbenchContentController *controller = m_workbench->contentControllerForKey(key);
    if (!controller)
        return;
    controller->setRepresentedObject(node->representedObject());
    controller->setContentPredicate(node->predicate());
    m_workbench->selectContentControllerWithKey(key);
}

void INWorkbenchSidebarViewController::remove()
{
    if (!m_ui)
        return;
    INSidebarOutlineView *outline = m_ui->outlineView;
    // The deletion takes the node out of the tree: its row is held by what stays, the node itself and
    // the row above it.
    const QPersistentModelIndex current(outline->currentIndex());
    const QPersistentModelIndex above(outline->indexAbove(current));
    INSidebarItem *node = selectedItem();
    if (node && node->allowsDeletion() && m_workbench && m_workbench->managedObjectContext()) {
        if (auto *object = dynamic_cast<ManagedObject *>(KeyValue::object(node->representedObject())))
            ContextAdditions::deleteEntity(*m_workbench->managedObjectContext(), object);
    }
    // That row again, or the nearest one above it that can be selected (no section header, a node with
    // its pane).
    const auto selectable = [this](const QModelIndex &index) { return bool(m_model->flags(index) & Qt::ItemIsSelectable); };
    QModelIndex target = current.isValid() ? QModelIndex(current) : QModelIndex(above);
    while (target.isValid() && !selectable(target)) {
        const QModelIndex up = outline->indexAbove(target);
        if (!up.isValid())
            break;
        target = up;
    }
    if (target.isValid() && selectable(target))
        outline->selectionModel()->setCurrentIndex(target, QItemSelectionModel::ClearAndSelect);
}

QString INWorkbenchSidebarViewController::countedEntityForKey(const QString &contentControllerKey)
{
    // The entities the lists of the panes hold; the layouts, reports and settings lists show no count.
    static const QHash<QString, QString> entities{
        { QString::fromLatin1(INWorkbench::kEntryControllerKey), QStringLiteral("Entry") },
        { QString::fromLatin1(INWorkbench::kUpcomingControllerKey), QStringLiteral("Entry") },
        { QString::fromLatin1(INWorkbench::kClientControllerKey), QStringLiteral("Client") },
        { QString::fromLatin1(INWorkbench::kProjectControllerKey), QStringLiteral("Project") },
        { QString::fromLatin1(INWorkbench::kCatalogControllerKey), QStringLiteral("Item") },
    };
    return entities.value(contentControllerKey);
}

void INWorkbenchSidebarViewController::requestCount(const INSidebarItem *item, quint64 request)
{
    const QString entity = countedEntityForKey(item->contentControllerKey());
    if (!m_workbench || !m_workbench->managedObjectContext() || entity.isEmpty()) {
        m_model->setCount(item, request, std::nullopt);
        return;
    }
    // Only the latest request of a node is answered: one that waits for a save gives way to it.
    m_wantedCounts.removeIf([item](const INSidebarCounter::Wanted &wanted) { return wanted.node == item; });
    m_wantedCounts.append({ item, request, entity, item->predicate() });
    // The outline asks node by node as it paints: the nodes of one paint are counted together.
    m_delayedCalls->schedule(kCountStart, 0, [this] { startCounting(); });
}

void INWorkbenchSidebarViewController::startCounting()
{
    ManagedObjectContext *context = m_workbench ? m_workbench->managedObjectContext() : nullptr;
    if (!context || !m_model) {
        m_wantedCounts.clear();
        return;
    }
    // Unsaved changes that the document is about to save (on the next turn of the event loop, or, the
    // first after an open, once the store's quick check has its verdict, seconds later on a busy machine)
    // are counted in the background once saved: counted here they would hold the window for what is
    // counted again right after the save.
    const bool unsaved = context->hasChanges();
    const INPersistentDocument *document = m_workbench->document();
    if (unsaved && document && document->hasScheduledSave())
        return;
    QList<INSidebarCounter::Wanted> wanted;
    wanted.swap(m_wantedCounts);
    // Other unsaved changes (a save that failed) are in no store, nor is a new object a filter names:
    // those counts are taken here, with them. A node may have left the tree since it asked: only what it
    // asked for is read, never the node.
    QList<INSidebarCounter::Wanted> elsewhere;
    const INSidebarItem *selected = selectedItem();
    for (const INSidebarCounter::Wanted &node : std::as_const(wanted)) {
        // The selected node's count first: its pane may be waiting for it.
        if (!unsaved && INSidebarCounter::canCount(node.predicate)) {
            elsewhere.insert(node.node == selected ? 0 : elsewhere.size(), node);
        } else {
            m_model->setCount(static_cast<const INSidebarItem *>(node.node), node.request,
                              count(*context, node.entityName, node.predicate));
            countTaken(node.node);
        }
    }
    if (!elsewhere.isEmpty())
        m_counter->start(*context, std::move(elsewhere));
}

bool INWorkbenchSidebarViewController::countsAreCurrent() const
{
    return !m_delayedCalls->isPending(kCountRefresh) && !m_delayedCalls->isPending(kCountStart)
        && !m_counter->isCounting() && m_wantedCounts.isEmpty() && (!m_model || m_model->countsAwaited() == 0);
}

std::optional<qsizetype> INWorkbenchSidebarViewController::currentCountOfSelectedNode(const QString &contentControllerKey,
                                                                                     const PredicatePtr &predicate) const
{
    const INSidebarItem *node = selectedItem();
    const ManagedObjectContext *context = m_workbench ? m_workbench->managedObjectContext() : nullptr;
    if (!node || !m_model || !context || context->hasChanges() || m_delayedCalls->isPending(kCountRefresh)
        || node->contentControllerKey() != contentControllerKey || !isEqual(node->predicate(), predicate))
        return std::nullopt;
    return m_model->currentCount(node);
}

std::optional<qsizetype> INWorkbenchSidebarViewController::countForItem(const INSidebarItem *item) const
{
    // Counted in the store with the node's predicate, without making the node's pane.
    ManagedObjectContext *context = m_workbench ? m_workbench->managedObjectContext() : nullptr;
    const QString entity = countedEntityForKey(item->contentControllerKey());
    if (!context || entity.isEmpty())
        return std::nullopt;
    return count(*context, entity, item->predicate());
}

std::optional<qsizetype> INWorkbenchSidebarViewController::count(ManagedObjectContext &context, const QString &entity,
                                                                const PredicatePtr &predicate)
{
    Error error;
    const qsizetype count = context.countForFetchRequest(FetchRequest(entity, predicate), &error);
    if (!error.isNull()) {
        ContextAdditions::logError(error);
        return std::nullopt;
    }
    return count;
}

void INWorkbenchSidebarViewController::rebuildAddMenu()
{
    QMenu *menu = addMenu();
    if (!menu)
        return;
    menu->clear();
    INWorkbenchActionGroups groups;
    const INWorkbenchActionRegistry::Registry &actions = INWorkbenchActionRegistry::shared();
    QList<INWorkbenchActionPtr> categories;
    if (INWorkbenchActionPtr action = actions.make(QStringLiteral("INMakeCategoryAction"), {}))
        categories.append(action);
    QList<INWorkbenchActionPtr> collections;
    for (const char *target : { "Item", "Entry" }) {
        const QVariantMap arguments{ { QStringLiteral("targetEntityName"), QString::fromLatin1(target) } };
        if (INWorkbenchActionPtr action = actions.make(QStringLiteral("INMakeSmartCollectionAction"), arguments))
            collections.append(action);
    }
    for (const QList<INWorkbenchActionPtr> &group : { categories, collections }) {
        if (!group.isEmpty())
            groups.append(group);
    }
    WorkbenchActionMenus::populateWithActions(menu, groups, m_workbench);
    m_ui->addButton->setEnabled(!groups.isEmpty());
}

INDocumentParams *INWorkbenchSidebarViewController::params() const
{
    // The parameters of this window's own database.
    INPersistentDocument *document = m_workbench ? m_workbench->document() : nullptr;
    return document ? document->params() : nullptr;
}

void INWorkbenchSidebarViewController::saveOrder(INSidebarItem *parent)
{
    parent->saveSidebarOrders(params());
}

void INWorkbenchSidebarViewController::workbenchWillClose()
{
    m_delayedCalls->cancelAll();
    m_restoreAwaitsCount = false;
    m_wantedCounts.clear();
    m_counter->cancel();
    disconnect(m_contextChanges);
    if (m_ui) {
        m_ui->outlineView->saveExpandedItems();
        m_ui->outlineView->setModel(nullptr);
    }
    delete m_model;
    m_model = nullptr;
    m_content.reset();
}
