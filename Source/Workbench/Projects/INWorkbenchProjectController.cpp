/*
 * Runs the projects pane: a list of projects with number, name and client columns, Active and
 * Archived filters, a color label per row taken from the payment status, and three detail pages
 * for general data, notes and assets. One shared Add Project action serves the empty-selection and
 * multiple-selection actions, the context menu and add(). A double-click or the menu's Show
 * Documents pushes an entries pane limited to that project; that pane is made on first use and
 * reused afterwards. Deletion removes the last applicable project through ContextAdditions.
 */
#include "Workbench/Projects/INWorkbenchProjectController.h"

#include "Additions/ColorLabel.h"
#include "Additions/ContextAdditions.h"
#include "Model/Entities/MOProject.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "ViewsAndControls/ColorWells/INColorCodedRowDelegate.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "Workbench/Assets/INAssetsViewController.h"
#include "Workbench/Content/ClientNameSearch.h"
#include "Workbench/Content/INContentControllerRegistry.h"
#include "Workbench/Content/INNotesViewController.h"
#include "Workbench/Content/ListColumnWidths.h"
#include "Workbench/Documents/INWorkbenchEntryController.h"
#include "Workbench/Projects/INMakeProjectAction.h"
#include "Workbench/Projects/INProjectGeneralViewController.h"
#include "Workbench/View/INWorkbenchViewController.h"

#include <QMenu>
#include <QTableView>

INWorkbenchProjectController::INWorkbenchProjectController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchContentController(workbench, parent)
    , m_makeProjectAction(std::make_shared<INMakeProjectAction>())
{
    setTitle(localizedAppString(QStringLiteral("Projects")));
    setEmptySelectionTitle(localizedAppString(QStringLiteral("Add Project")));
    setDetailViewControllers({ new INProjectGeneralViewController(workbench, this),
                               new INNotesViewController(workbench, this),
                               new INAssetsViewController(workbench, this) });
    // The two filters split projects by isActive, so each project falls under exactly one of them.
    setAvailableFilterPredicates({ { { QStringLiteral("Active"), Predicate::parse(QStringLiteral("isActive == YES")) },
                                     { QStringLiteral("Archived"), Predicate::parse(QStringLiteral("isActive == NO")) } } });
    setEmptySelectionActions({ { m_makeProjectAction } });
    setMultipleSelectionActions({ { m_makeProjectAction } });
}

INWorkbenchProjectController::~INWorkbenchProjectController() = default;

void INWorkbenchProjectController::registerController()
{
    // Registering the pane also registers the action, so the action registry can build it by class
    // name.
    INContentControllerRegistry::registerController<INWorkbenchProjectController>(
        QString::fromLatin1(INWorkbench::kProjectControllerKey));
    INMakeProjectAction::registerAction();
}

QList<ArrangedColumn> INWorkbenchProjectController::columns() const
{
    // Each entry gives an identifier, a key path and a title; the client column reads the client's
    // primaryName through the relation.
    return { { QStringLiteral("nr"), QStringLiteral("nr"), QStringLiteral("Number") },
             { QStringLiteral("name"), QStringLiteral("name"), QStringLiteral("Name") },
             { QStringLiteral("client"), QStringLiteral("client.primaryName"), QStringLiteral("Client") } };
}

QStringList INWorkbenchProjectController::searchKeyPaths() const
{
    // Searches the number and the name, plus whatever key paths ClientNameSearch supplies for the
    // client.
    return QStringList { QStringLiteral("nr"), QStringLiteral("name") } + ClientNameSearch::keyPaths();
}

QStringList INWorkbenchProjectController::availableSortDescriptorKeyPaths() const
{
    return { QStringLiteral("name"), QStringLiteral("nr") };
}

void INWorkbenchProjectController::viewDidLoad()
{
    INWorkbenchContentController::viewDidLoad();
    // Objects that are not projects get label 0.
    arrayController()->setColorLabelOf([](const QVariant &object) {
        const auto *project = dynamic_cast<const MOProject *>(KeyValue::object(object));
        return project ? int(ColorLabel::colorLabelForPaymentStatus(project->paymentStatus())) : 0;
    });
    if (QTableView *table = tableView()) {
        table->setItemDelegate(new INColorCodedRowDelegate(table));
        connect(table, &QAbstractItemView::doubleClicked, this,
                [this](const QModelIndex &index) { showEntries(index.row()); });
        // The name takes what the number and a client's name, sized for a typical one, leave.
        ListColumnWidths::fitColumns(*table, columns(),
                                     { { QStringLiteral("nr"), QStringLiteral("00000") },
                                       { QStringLiteral("client"), QStringLiteral("Hartmann & Sons Ltd") } },
                                     QStringLiteral("name"));
    }
}

void INWorkbenchProjectController::showEntries(int row)
{
    auto *project = dynamic_cast<MOProject *>(KeyValue::object(arrayController()->objectAt(row)));
    // Returns early for rows outside the arranged objects, for objects that are not projects, or
    // when no workbench view controller can take the pushed pane.
    if (row < 0 || row >= arrayController()->count() || !project || !workbenchViewController())
        return;
    // The entries pane is made once and reused; later calls only change its title, its represented
    // project and its predicate.
    if (!m_entriesController) {
        m_entriesController = new INWorkbenchEntryController(workbench(), this);
        m_entriesController->setControllerKey(QString::fromLatin1(INWorkbench::kEntryControllerKey));
        m_entriesController->awakeFromInit();
    }
    m_entriesController->setTitle(project->name());
    m_entriesController->setRepresentedObject(KeyValue::fromObject(project));
    // Only entries whose project is this one are listed.
    m_entriesController->setContentPredicate(
        Predicate::parse(QStringLiteral("project == %@"), { KeyValue::fromObject(project) }));
    workbenchViewController()->pushContentController(m_entriesController);
}

void INWorkbenchProjectController::add()
{
    if (workbench())
        workbench()->performAction(m_makeProjectAction);
}

void INWorkbenchProjectController::remove()
{
    // Only the last of the applicable objects is deleted, and only if it is a project.
    const QVariantList applicable = selectedObjectsByRecognizingTableRowClick();
    auto *project = applicable.isEmpty() ? nullptr : dynamic_cast<MOProject *>(KeyValue::object(applicable.last()));
    if (project && managedObjectContext())
        ContextAdditions::deleteEntity(*managedObjectContext(), project);
}

QMenu *INWorkbenchProjectController::contextMenuForRow(int row)
{
    // The row is kept for Show Documents, whose action is created once and reads m_menuRow when it
    // is triggered.
    m_menuRow = row;
    if (!m_contextMenu) {
        // The menu is built once, parented to the view, and reused for every row.
        m_contextMenu = new QMenu(view());
        m_contextMenu->addAction(localizedAppString(QStringLiteral("Show Documents")), this,
                                 [this] { showEntries(m_menuRow); });
        m_contextMenu->addAction(localizedAppString(QStringLiteral("Add Project")), this, &INWorkbenchProjectController::add);
        m_contextMenu->addSeparator();
        m_contextMenu->addAction(localizedAppString(QStringLiteral("Delete")), this, &INWorkbenchProjectController::remove);
    }
    // The first action is Show Documents; a row below 0 disables it while Add Project and Delete
    // stay available.
    m_contextMenu->actions().first()->setEnabled(row >= 0);
    return m_contextMenu;
}
