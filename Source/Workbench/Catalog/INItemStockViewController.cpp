/*
 * Shows one item's stock. setRepresentedObject hands the item to INStockController, whose stocks
 * array controller fills the table. showFigures writes the received, sold and available totals and
 * enables the buttons. The buttons and double-click forward to the controller's add, edit and
 * delete commands. The totals refresh on each represented object and on every objectsDidChange of
 * the context connected in the constructor.
 */
#include "Workbench/Catalog/INItemStockViewController.h"

#include "Model/Entities/MOItem.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Application/INApplicationServices.h"
#include "Workbench/Catalog/INStockController.h"
#include "Workbench/Documents/INQuantityFormatter.h"

#include "ui_ItemStockView.h"

#include <QHeaderView>
#include <QMainWindow>

INItemStockViewController::INItemStockViewController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchDetailViewController(workbench, parent)
    , m_stockController(new INStockController(this))
{
    setTitle(localizedAppString(QStringLiteral("Stock")));
    const InterfaceServices *interface = workbench->services().interface;
    // Without interface services the sheet runner is null.
    m_stockController->setSheetRunner(interface ? interface->sheets : nullptr, workbench->window());
    ArrangedColumn quantity(QStringLiteral("quantity"), QStringLiteral("quantity"), QStringLiteral("Quantity"),
                            std::make_shared<INQuantityFormatter>(QString(), nullptr));
    // The quantity column is right-aligned; the supplier column follows the key path
    // "supplier.primaryName".
    quantity.alignment = Qt::AlignRight | Qt::AlignVCenter;
    m_stockController->stocksController()->setColumns(
        { { QStringLiteral("date"), QStringLiteral("date"), QStringLiteral("Date") },
          quantity,
          { QStringLiteral("supplier"), QStringLiteral("supplier.primaryName"), QStringLiteral("Supplier") } });
    // The connection is made only when a context exists at construction; there is no later
    // attempt.
    if (ManagedObjectContext *context = managedObjectContext())
        m_changes = connect(context, &ManagedObjectContext::objectsDidChange, this,
                            [this](const ObjectsChange &) { showFigures(); });
}

INItemStockViewController::~INItemStockViewController()
{
    // Cut explicitly so a change notice during teardown cannot reach showFigures.
    disconnect(m_changes);
}

UndoManager *INItemStockViewController::undoManager() const
{
    return managedObjectContext() ? managedObjectContext()->undoManager() : nullptr;
}

void INItemStockViewController::setRepresentedObject(const QVariant &object)
{
    INWorkbenchDetailViewController::setRepresentedObject(object);
    // A non-item object hands the stock controller null, which leaves the totals empty and the
    // buttons disabled.
    m_stockController->setItem(dynamic_cast<MOItem *>(KeyValue::object(object)));
    showFigures();
}

QWidget *INItemStockViewController::loadView()
{
    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::ItemStockView>();
    m_ui->setupUi(view);
    InterfaceLocalizer().localize(view);
    m_stockController->stocksController()->attachView(m_ui->stocksTable);
    m_ui->stocksTable->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_ui->stocksTable->horizontalHeader()->setStretchLastSection(true);
    // The arrow keys move through the entries; Tab goes on to the buttons.
    m_ui->stocksTable->setTabKeyNavigation(false);
    m_ui->addButton->setIcon(QIcon::fromTheme(QStringLiteral("list-add")));
    m_ui->deleteButton->setIcon(QIcon::fromTheme(QStringLiteral("list-remove")));
    connect(m_ui->addButton, &QPushButton::clicked, m_stockController, &INStockController::addStock);
    connect(m_ui->editButton, &QPushButton::clicked, m_stockController, &INStockController::editSelectedStock);
    connect(m_ui->deleteButton, &QPushButton::clicked, m_stockController, &INStockController::deleteSelectedStocks);
    connect(m_ui->stocksTable, &QAbstractItemView::doubleClicked, m_stockController,
            &INStockController::editSelectedStock);
    showFigures();
    return view;
}

// Does nothing before the view is loaded.
void INItemStockViewController::showFigures()
{
    if (!m_ui)
        return;
    MOItem *item = m_stockController->item();
    // The formatter reads the "unit" key from the item the lambda returns, so the totals show in
    // the item's own unit.
    const INQuantityFormatter formatter(QStringLiteral("unit"), [item]() -> KeyValueCoding * { return item; });
    // Calls the given MOItem member function, so one lambda formats all three totals; without an
    // item the label is cleared.
    const auto show = [&formatter, item](QLabel *label, Decimal (MOItem::*figure)() const) {
        label->setText(item ? formatter.stringForObjectValue(QVariant::fromValue((item->*figure)())) : QString());
    };
    show(m_ui->stockLabel, &MOItem::sumOfStock);
    show(m_ui->soldLabel, &MOItem::sumOfSoldItems);
    show(m_ui->availableLabel, &MOItem::sumOfAvailableItemsInStock);
    const bool hasItem = item != nullptr;
    m_ui->addButton->setEnabled(hasItem);
    m_ui->editButton->setEnabled(hasItem);
    m_ui->deleteButton->setEnabled(hasItem);
}
