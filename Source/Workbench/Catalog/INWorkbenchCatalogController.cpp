/*
 * Builds the catalogue pane of items and its commands. The constructor gives the pane its title,
 * detail pages, stock filters and the make-item and import commands. Those commands are offered
 * when no row or several rows are selected. columns, searchKeyPaths and
 * availableSortDescriptorKeyPaths describe the list to the base content controller. viewDidLoad
 * colours, drags and sizes the table once the view exists. add, remove and duplicate act on the
 * rows picked through the workbench and the managed object context. The CSV importer and the
 * context menu are each made on first use and kept, so later calls reuse the same object.
 */
#include "Workbench/Catalog/INWorkbenchCatalogController.h"

#include "Additions/ContextAdditions.h"
#include "Model/Controllers/INItemController.h"
#include "Model/Entities/MOItem.h"
#include "Model/Numbering/INNumberRoll.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "ViewsAndControls/ColorWells/INColorCodedRowDelegate.h"
#include "ViewsAndControls/Controls/Icons.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Formatters/INPriceFormatter.h"
#include "Workbench/Assets/INAssetsViewController.h"
#include "Workbench/Catalog/INCatalogCSVImporter.h"
#include "Workbench/Catalog/INItemGeneralViewController.h"
#include "Workbench/Catalog/INItemStockViewController.h"
#include "Workbench/Catalog/INItemUsageViewController.h"
#include "Workbench/Catalog/INMakeCategoryAction.h"
#include "Workbench/Catalog/INMakeItemAction.h"
#include "Workbench/Content/INContentControllerRegistry.h"
#include "Workbench/Content/INNotesViewController.h"
#include "Workbench/Content/ListColumnWidths.h"
#include "Workbench/SmartCollections/UnreadableSearchNotice.h"

#include <QHash>
#include <QMenu>
#include <QTableView>

// The import command is bound to importFromCSV, so running it from the pane's action list and from
// the context menu ends in the same importer.
INWorkbenchCatalogController::INWorkbenchCatalogController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchContentController(workbench, parent)
    , m_makeItemAction(std::make_shared<INMakeItemAction>())
    , m_importAction(INWorkbenchAction::actionWithTarget(this, &INWorkbenchCatalogController::importFromCSV))
    , m_notice(new UnreadableSearchNotice(this, localizedAppString(QStringLiteral(
                                                    "The search of this smart catalogue cannot be read, so it "
                                                    "lists no items. Edit its search to list them again."))))
{
    m_importAction->setTitle(localizedAppString(QStringLiteral("Import from CSV...")));
    m_importAction->setImageNamed(QStringLiteral("item-csvimport-32"));
    setTitle(localizedAppString(QStringLiteral("Inventory")));
    setEmptySelectionTitle(localizedAppString(QStringLiteral("Add Item")));
    // The detail pages are handed over in this order and all share the pane's workbench.
    setDetailViewControllers({ new INItemGeneralViewController(workbench, this),
                               new INItemStockViewController(workbench, this),
                               new INItemUsageViewController(workbench, this),
                               new INNotesViewController(workbench, this),
                               new INAssetsViewController(workbench, this) });
    // Parses each filter's predicate once, here. The two filters compare the same stock sum
    // against zero in complementary ways, so an item counts under exactly one of them. A sum of 0
    // falls under "Sold out"; a sum of 1 falls under "In Stock".
    const auto filter = [](const char *title, const char *format) {
        return FilterPredicate { QString::fromLatin1(title), Predicate::parse(QString::fromLatin1(format)) };
    };
    setAvailableFilterPredicates({ { filter("In Stock", "sumOfAvailableItemsInStock > 0"),
                                     filter("Sold out", "sumOfAvailableItemsInStock <= 0") } });
    // The very same action objects serve both the empty and the multiple selection, so their title
    // and image are set once.
    setEmptySelectionActions({ { m_makeItemAction, m_importAction } });
    setMultipleSelectionActions({ { m_makeItemAction, m_importAction } });
}

INWorkbenchCatalogController::~INWorkbenchCatalogController() = default;

void INWorkbenchCatalogController::registerController()
{
    // The pane is made later by key, through the registry; the item and category commands are
    // registered alongside it.
    INContentControllerRegistry::registerController<INWorkbenchCatalogController>(
        QString::fromLatin1(INWorkbench::kCatalogControllerKey));
    INMakeItemAction::registerAction();
    INMakeCategoryAction::registerAction();
}

QList<ArrangedColumn> INWorkbenchCatalogController::columns() const
{
    // Each column is given an id, a key path and a heading, in that order. Price runs its values
    // through INPriceFormatter. Price and stock are right-aligned so their digits line up. The
    // list's column order is Number, Title, Category, In Stock, Price.
    ArrangedColumn price(QStringLiteral("price"), QStringLiteral("price"), QStringLiteral("Price"),
                         std::make_shared<INPriceFormatter>());
    price.alignment = Qt::AlignRight | Qt::AlignVCenter;
    ArrangedColumn stock(QStringLiteral("stock"), QStringLiteral("sumOfAvailableItemsInStock"),
                         QStringLiteral("In Stock"));
    stock.alignment = Qt::AlignRight | Qt::AlignVCenter;
    // "category" reads through the relation to show the category's title, not the category object
    // itself.
    return { { QStringLiteral("nr"), QStringLiteral("nr"), QStringLiteral("Number") },
             { QStringLiteral("title"), QStringLiteral("title"), QStringLiteral("Title") },
             { QStringLiteral("category"), QStringLiteral("category.title"), QStringLiteral("Category") },
             stock,
             price };
}

QStringList INWorkbenchCatalogController::searchKeyPaths() const
{
    // Search matches the number, the title and the description, the last of which has no column of
    // its own.
    return { QStringLiteral("nr"), QStringLiteral("title"), QStringLiteral("desc") };
}

QStringList INWorkbenchCatalogController::availableSortDescriptorKeyPaths() const
{
    return { QStringLiteral("title"), QStringLiteral("nr"), QStringLiteral("sumOfAvailableItemsInStock"),
             QStringLiteral("labelColorName") };
}

void INWorkbenchCatalogController::viewDidLoad()
{
    INWorkbenchContentController::viewDidLoad();
    // Any row whose object is not an MOItem gets colour index 0.
    arrayController()->setColorLabelOf([](const QVariant &object) {
        const auto *item = dynamic_cast<const MOItem *>(KeyValue::object(object));
        return item ? item->labelColorIndex() : 0;
    });
    // Drag-only: rows can be dragged out as objects, but the list takes no drops.
    arrayController()->setDragsObjects(true);
    if (QTableView *table = tableView()) {
        table->setItemDelegate(new INColorCodedRowDelegate(table));
        table->setDragEnabled(true);
        table->setDragDropMode(QAbstractItemView::DragOnly);
        // Every column stays in view at the window's default width: the title takes what the others,
        // sized for their heading and a typical value, leave.
        static const QHash<QString, QString> samples { { QStringLiteral("nr"), QStringLiteral("A-00000") },
                                                       { QStringLiteral("category"), QStringLiteral("Hardware") },
                                                       { QStringLiteral("stock"), QStringLiteral("9,999") },
                                                       { QStringLiteral("price"), QStringLiteral("9,999.00") } };
        // The sample keys must match the column ids from columns(). The title column has no sample
        // because it is the one that takes the remaining width.
        ListColumnWidths::fitColumns(*table, columns(), samples, QStringLiteral("title"));
    }
    m_notice->placeAboveList();
}

// Returns a reference to the notice's text, which is empty while the search can be read.
const QString &INWorkbenchCatalogController::notice() const
{
    return m_notice->shownText();
}

// Runs the same make-item action the action list offers. Without a workbench it does nothing.
void INWorkbenchCatalogController::add()
{
    if (workbench())
        workbench()->performAction(m_makeItemAction);
}

// Only the MOItem objects among the applicable rows are deleted; other objects are skipped.
// Nothing is deleted when there is no context or no item was found.
void INWorkbenchCatalogController::remove()
{
    ManagedObjectContext *context = managedObjectContext();
    QList<ManagedObject *> items;
    for (const QVariant &object : selectedObjectsByRecognizingTableRowClick())
        if (auto *item = dynamic_cast<MOItem *>(KeyValue::object(object)))
            items.append(item);
    if (context && !items.isEmpty())
        ContextAdditions::deleteEntities(*context, items);
}

void INWorkbenchCatalogController::duplicate()
{
    // Only the last applicable object is duplicated. If it is not an MOItem, nothing happens, even
    // when earlier ones are items.
    const QVariantList applicable = selectedObjectsByRecognizingTableRowClick();
    auto *item = applicable.isEmpty() ? nullptr : dynamic_cast<MOItem *>(KeyValue::object(applicable.last()));
    ManagedObjectContext *context = managedObjectContext();
    if (!item || !context)
        return;
    MOItem *copy = INItemController(*context).duplicateItem(item);
    if (!copy)
        return;
    // The copy gets the next number before it is selected, so the selected row already shows its
    // own number.
    INNumberRoll::assignNextNumberToEntity(*copy);
    selectObject(KeyValue::fromObject(copy));
}

void INWorkbenchCatalogController::importFromCSV(INWorkbenchAction *sender)
{
    Q_UNUSED(sender);
    // The importer is made once, as a child of this pane, and reused on later imports.
    if (!m_csvImporter)
        m_csvImporter = new INCatalogCSVImporter(this);
    m_csvImporter->importFromCSV();
}

QMenu *INWorkbenchCatalogController::contextMenuForRow(int row)
{
    Q_UNUSED(row);
    // The menu is built on the first call and then returned for every row; the row is not used.
    if (!m_contextMenu) {
        m_contextMenu = new QMenu(view());
        m_contextMenu->addAction(localizedAppString(QStringLiteral("Add Item")), this, &INWorkbenchCatalogController::add);
        m_contextMenu->addAction(localizedAppString(QStringLiteral("Duplicate")), this,
                                 &INWorkbenchCatalogController::duplicate);
        m_contextMenu->addSeparator();
        m_contextMenu->addAction(localizedAppString(QStringLiteral("Delete")), this, &INWorkbenchCatalogController::remove);
        m_contextMenu->addSeparator();
        // The import entry goes through a lambda because a pointer to importFromCSV would still
        // need its sender argument.
        m_contextMenu->addAction(Icons::icon(QStringLiteral("item-csvimport-32")),
                                 localizedAppString(QStringLiteral("Import from CSV...")), this, [this] { importFromCSV(); });
    }
    return m_contextMenu;
}
