/*
 * Runs the reports pane: it makes one table page per report kind and a single preview page up
 * front, lists smart collections with a title and a computed kind column, and swaps the detail
 * pages when the selection changes. The constructor's filter group offers one "targetEntityName
 * like" predicate per kind. The send menu and the row menu are made on first request and deleted
 * in the destructor. The send actions get the preview's renderer and this controller as their
 * delegate, so workbenchWillPerformAction can point each share action at the selected collection
 * just before it runs.
 */
#include "Workbench/Reports/INWorkbenchReportController.h"

#include "Additions/ContextAdditions.h"
#include "Model/Entities/MOSmartCollection.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Predicates/Predicate.h"
#include "Workbench/Actions/INWorkbenchActionRegistry.h"
#include "Workbench/Actions/WorkbenchActionMenus.h"
#include "Workbench/Content/INContentControllerRegistry.h"
#include "Workbench/Content/ListColumnWidths.h"
#include "Workbench/Reports/INPreviewViewControllerReportDelegate.h"
#include "Workbench/Reports/INReportGeneralViewController.h"
#include "Workbench/Reports/INReportKind.h"
#include "Workbench/Sending/INPreviewDetailViewController.h"
#include "Workbench/Sending/INPreviewShareAction.h"
#include "Workbench/Sending/INPreviewViewController.h"
#include "Workbench/Sending/SendingServices.h"

#include <QMenu>
#include <QTableView>

#include <algorithm>

namespace {

// Registry key of the action that makes a new smart collection; the empty-selection actions and
// addSmartCollectionBySenderTag both pass it the kind's target entity name.
const QString kMakeSmartCollectionAction = QStringLiteral("INMakeSmartCollectionAction");

MOSmartCollection *collectionOf(const QVariant &object)
{
    // Null for anything that is not a smart collection, so callers may pass any row object or an
    // invalid QVariant.
    return dynamic_cast<MOSmartCollection *>(KeyValue::object(object));
}

} // namespace

INWorkbenchReportController::INWorkbenchReportController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchContentController(workbench, parent)
    , m_previewController(new INPreviewDetailViewController(
          workbench, std::make_unique<INPreviewViewControllerReportDelegate>(workbench->userDefaults()), this))
{
    setTitle(localizedAppString(QStringLiteral("Reports")));
    setEmptySelectionTitle(localizedAppString(QStringLiteral("New Report")));
    m_previewController->setTitle(localizedAppString(QStringLiteral("Preview")));
    // One group with one entry per kind in the order of all(); first() relies on the single empty
    // group this initializer makes.
    FilterGroups filters{ {} };
    for (const INReportKind &kind : INReportKind::all()) {
        // Keyed by entity name, so each kind has exactly one page for the controller's life, found
        // with one lookup; the pages are parented to this controller.
        m_generalViewControllers.insert(kind.targetEntityName, new INReportGeneralViewController(workbench, kind, this));
        filters.first().append({ QString::fromLatin1(kind.title),
                                 Predicate::parse(QStringLiteral("targetEntityName like %@"), { kind.targetEntityName }) });
    }
    setAvailableFilterPredicates(filters);
}

INWorkbenchReportController::~INWorkbenchReportController()
{
    delete m_sendMenu;
    delete m_contextMenu;
}

void INWorkbenchReportController::registerController()
{
    INContentControllerRegistry::registerController<INWorkbenchReportController>(
        QString::fromLatin1(INWorkbench::kReportControllerKey));
}

QList<ArrangedColumn> INWorkbenchReportController::columns() const
{
    ArrangedColumn kind(QStringLiteral("kind"), {}, QStringLiteral("Kind"));
    // Computed per row: a collection whose entity names no known kind shows an empty cell.
    kind.value = [](const QVariant &object) -> QVariant {
        const MOSmartCollection *collection = collectionOf(object);
        const INReportKind *reportKind = collection ? INReportKind::forTargetEntityName(collection->targetEntityName()) : nullptr;
        return reportKind ? localizedAppString(QString::fromLatin1(reportKind->title)) : QVariant();
    };
    return { ArrangedColumn(QStringLiteral("title"), QStringLiteral("title"), QStringLiteral("Title")), kind };
}

void INWorkbenchReportController::viewDidLoad()
{
    INWorkbenchContentController::viewDidLoad();
    // The kind reads whole; the title takes the rest.
    if (QTableView *table = tableView()) {
        QString widest;
        // Picks the longest localized kind title by character count, for example "Documents" (9)
        // over "Payments" (8), and fits column 1 to it, leaving the rest of the width to column 0.
        for (const INReportKind &kind : INReportKind::all()) {
            const QString title = localizedAppString(QString::fromLatin1(kind.title));
            if (title.size() > widest.size())
                widest = title;
        }
        ListColumnWidths::fitColumns(*table, { { 1, widest } }, 0);
    }
}

QStringList INWorkbenchReportController::availableSortDescriptorKeyPaths() const
{
    return { QStringLiteral("title"), QStringLiteral("targetEntityName") };
}

INWorkbenchActionGroups INWorkbenchReportController::emptySelectionActions() const
{
    QList<INWorkbenchActionPtr> actions;
    for (const INReportKind &kind : INReportKind::all()) {
        INWorkbenchActionPtr action = INWorkbenchActionRegistry::shared().make(
            kMakeSmartCollectionAction, { { QStringLiteral("targetEntityName"), kind.targetEntityName } });
        // Skipped when the registry has no such action, so fewer than four, or no, new-report
        // actions may be offered.
        if (!action)
            continue;
        action->setTitle(localizedAppString(QString::fromLatin1(kind.title)));
        actions.append(action);
    }
    return actions.isEmpty() ? INWorkbenchActionGroups() : INWorkbenchActionGroups{ actions };
}

void INWorkbenchReportController::updateDetailViewControllersWithRepresentedObject(const QVariant &object)
{
    const MOSmartCollection *collection = collectionOf(object);
    // No page for a non-collection or a collection of unknown kind; the preview is appended in
    // every case, so it then stands alone.
    INReportGeneralViewController *page = collection ? generalViewController(collection->targetEntityName()) : nullptr;
    QList<INWorkbenchDetailViewController *> pages;
    if (page)
        pages.append(page);
    pages.append(m_previewController);
    // Setting the pages only when the list differs leaves them in place when a collection of the
    // same kind is selected.
    if (pages != detailViewControllers())
        setDetailViewControllers(pages);
    // The table pages of the other kinds let go of their collection: one not shown would go on listing and
    // summing it, and would still point at it once it is deleted.
    for (INReportGeneralViewController *other : std::as_const(m_generalViewControllers)) {
        if (other != page && other->representedObject().isValid())
            other->setRepresentedObject({});
    }
    INWorkbenchContentController::updateDetailViewControllersWithRepresentedObject(object);
}

QMenu *INWorkbenchReportController::sendMenu()
{
    // Built once; without a workbench it returns null, and a later call tries again.
    if (m_sendMenu || !workbench())
        return m_sendMenu;
    const SendingServices services = SendingServices::ofWorkbench(*workbench());
    QList<INWorkbenchActionPtr> actions{ std::make_shared<INPreviewSaveAction>(services),
                                         std::make_shared<INPreviewPrintAction>(services),
                                         std::make_shared<INPreviewEmailAction>(services) };
    for (const INWorkbenchActionPtr &action : actions) {
        // The static_cast holds because all three actions are the preview share actions made just
        // above.
        auto *share = static_cast<INPreviewShareAction *>(action.get());
        share->setPreviewController(m_previewController->previewController()->renderer());
        action->setDelegate(this);
    }
    m_sendActions = { actions };
    m_sendMenu = WorkbenchActionMenus::menuWithActions(m_sendActions, workbench());
    return m_sendMenu;
}

void INWorkbenchReportController::didShowDetailViewController(INWorkbenchDetailViewController *controller)
{
    // The send menu is built, if needed, and attached when the preview page is shown.
    if (controller == m_previewController)
        m_previewController->setSendMenu(sendMenu());
}

INWorkbenchActionPtr INWorkbenchReportController::workbenchWillPerformAction(INWorkbench &workbench,
                                                                             const INWorkbenchActionPtr &action)
{
    Q_UNUSED(workbench);
    if (auto *share = dynamic_cast<INPreviewShareAction *>(action.get()))
        share->setObject(selectedObjects().isEmpty() ? nullptr : collectionOf(selectedObjects().last()));
    return action;
}

void INWorkbenchReportController::addSmartCollectionBySenderTag(int tag)
{
    const QList<INReportKind> &kinds = INReportKind::all();
    // The tag is clamped into the kinds' range: with four kinds, -1 gives documents and 7 gives
    // clients.
    const INReportKind &kind = kinds.at(std::clamp(tag, 0, int(kinds.size()) - 1));
    INWorkbenchActionPtr action = INWorkbenchActionRegistry::shared().make(
        kMakeSmartCollectionAction, { { QStringLiteral("targetEntityName"), kind.targetEntityName } });
    if (action && workbench())
        workbench()->performAction(action);
}

void INWorkbenchReportController::remove()
{
    ManagedObjectContext *context = managedObjectContext();
    const QVariantList applicable = selectedObjectsByRecognizingTableRowClick();
    MOSmartCollection *collection = applicable.isEmpty() ? nullptr : collectionOf(applicable.last());
    // Needs both a context and a smart collection among the applicable rows; otherwise nothing is
    // deleted.
    if (context && collection)
        ContextAdditions::deleteEntity(*context, collection);
}

QMenu *INWorkbenchReportController::contextMenuForRow(int row)
{
    // A negative row, a click outside any row, gets no menu.
    if (row < 0)
        return nullptr;
    if (!m_contextMenu) {
        // Made without a parent and deleted in the destructor; its one action calls remove, which
        // acts on the clicked row.
        m_contextMenu = new QMenu;
        m_contextMenu->addAction(localizedAppString(QStringLiteral("Delete Report")), this,
                                 &INWorkbenchReportController::remove);
    }
    return m_contextMenu;
}
