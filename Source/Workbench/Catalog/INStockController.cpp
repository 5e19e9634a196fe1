/*
 * Keeps an item's stock records and edits them through the "Stock" sheet. setItem points an
 * ArrayController at that item's stocks, newest date first. addStock and editSelectedStock open
 * the sheet with a quantity field and a supplier chooser, and on OK applySheet writes both into
 * the edited stock or a new one. setSheetRunner must be called before any sheet can open. The
 * sheet's controller stays in m_sheet, which the field lookups read, until the next sheet replaces
 * it.
 */
#include "Workbench/Catalog/INStockController.h"

#include "Additions/ContextAdditions.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOStock.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Sheets/INWindowController.h"
#include "ViewsAndControls/Sheets/SheetDialog.h"
#include "Workbench/Documents/INQuantityFormatter.h"

#include "ui_Stock.h"

#include <QComboBox>
#include <QLineEdit>

namespace {

const QString kQuantityKey = QStringLiteral("quantity");
const QString kSupplierKey = QStringLiteral("supplier");

} // namespace

INStockController::INStockController(QObject *parent)
    : QObject(parent)
    , m_stocks(new ArrayController(this))
{
    // The list may have no selection, so edit and delete can find nothing selected.
    m_stocks->setAvoidsEmptySelection(false);
    // Descending on date, so the newest stock comes first.
    m_stocks->setSortDescriptors({ SortDescriptor(QStringLiteral("date"), false) });
}

INStockController::~INStockController() = default;

MOItem *INStockController::item() const
{
    auto *item = dynamic_cast<MOItem *>(m_item.get());
    // The hold does not stop deletion: a deleted item counts as none, and add and apply then do
    // nothing.
    return item && !item->isDeleted() ? item : nullptr;
}

void INStockController::setItem(MOItem *item)
{
    m_item = ManagedObjectHold(item);
    // Without an item in a context, the list is emptied rather than left on the previous item's
    // stocks.
    if (!item || !item->managedObjectContext()) {
        m_stocks->setContent({});
        return;
    }
    m_stocks->setFetch(item->managedObjectContext(), QString::fromLatin1(MOStock::kEntityName),
                       Predicate::parse(QStringLiteral("item == %@"), { KeyValue::fromObject(item) }));
}

void INStockController::setSheetRunner(SheetRunner *runner, QWidget *window)
{
    m_runner = runner;
    m_window = window;
}

void INStockController::addStock()
{
    if (item())
        runSheet(nullptr);
}

void INStockController::editSelectedStock()
{
    const QVariantList selected = m_stocks->selectedObjects();
    // With several rows selected, the last selected one is edited.
    if (auto *stock = selected.isEmpty() ? nullptr : dynamic_cast<MOStock *>(KeyValue::object(selected.last())))
        runSheet(stock);
}

void INStockController::deleteSelectedStocks()
{
    QList<ManagedObject *> stocks;
    for (const QVariant &object : m_stocks->selectedObjects())
        if (auto *stock = dynamic_cast<MOStock *>(KeyValue::object(object)))
            stocks.append(stock);
    // All of them are deleted in one call through the first stock's context.
    if (!stocks.isEmpty() && stocks.first()->managedObjectContext())
        ContextAdditions::deleteEntities(*stocks.first()->managedObjectContext(), stocks);
}

QLineEdit *INStockController::quantityField() const
{
    // Looked up by object name in the sheet's window; null when no sheet has been made.
    return m_sheet ? m_sheet->window()->findChild<QLineEdit *>(QStringLiteral("quantityField")) : nullptr;
}

QComboBox *INStockController::supplierChooser() const
{
    return m_sheet ? m_sheet->window()->findChild<QComboBox *>(QStringLiteral("supplierChooser")) : nullptr;
}

void INStockController::runSheet(MOStock *stock)
{
    MOItem *shown = item();
    ManagedObjectContext *context = shown ? shown->managedObjectContext() : nullptr;
    // With no runner (setSheetRunner not called) or no item in a context, no sheet opens.
    if (!m_runner || !context)
        return;
    m_sheet = std::make_unique<INWindowController>([](QDialog *dialog) {
        Ui::Stock form;
        form.setupUi(dialog);
    });
    m_sheet->setManagedObjectContext(context);
    // The formatter reads its unit through the "unit" key of the shown item.
    const INQuantityFormatter formatter(QStringLiteral("unit"), [shown]() -> KeyValueCoding * { return shown; });
    // A new stock starts with an empty quantity.
    quantityField()->setText(stock ? formatter.stringForObjectValue(stock->valueForKey(kQuantityKey)) : QString());
    // The suppliers are few; the chooser lists them by company, with "None" first.
    // A supplier no longer marked as one stays listed while a stock names it, so saving keeps it.
    const FetchRequest suppliers(QString::fromLatin1(MOClient::kEntityName), Predicate::parse(QStringLiteral("isSupplier == YES")),
                                 { SortDescriptor(QStringLiteral("company"), true, SortDescriptor::Comparison::CaseInsensitive) });
    // The chooser is filled with the sorted suppliers and a "None" entry; the edited stock's
    // supplier is passed as the choice, or null for a new stock.
    m_popUps.fill(supplierChooser(), context->executeFetchRequest(suppliers), stock ? stock->supplier() : nullptr,
                  [](ManagedObject *supplier) { return static_cast<MOClient *>(supplier)->primaryName(); },
                  localizedAppString(QStringLiteral("None")));
    // Held so the completion works on the same stock; it stays null for a new stock, which
    // applySheet then creates.
    ManagedObjectHold edited(stock);
    m_sheet->beginSheet(m_window, *m_runner, [this, edited](int returnCode) {
        if (returnCode == 1)
            applySheet(dynamic_cast<MOStock *>(edited.get()));
        // Released after every outcome, whether or not OK was pressed.
        m_popUps.release();
    });
}

void INStockController::applySheet(MOStock *stock)
{
    MOItem *shown = item();
    ManagedObjectContext *context = shown ? shown->managedObjectContext() : nullptr;
    // A stock deleted while its sheet was open is left alone.
    if (!context || (stock && stock->isDeleted()))
        return;
    const INQuantityFormatter formatter(QStringLiteral("unit"), [shown]() -> KeyValueCoding * { return shown; });
    QVariant quantity;
    // A quantity that cannot be read changes nothing rather than storing a wrong amount.
    if (!formatter.getObjectValue(&quantity, quantityField()->text()))
        return;
    // Both values pass through the sheet's attributes before they reach the stock.
    m_sheet->attributes().setValueForKey(quantity, kQuantityKey);
    m_sheet->attributes().setValueForKey(supplierChooser()->currentData(), kSupplierKey);
    // The new stock is inserted only after the quantity was read, so a failed read adds nothing.
    if (!stock) {
        stock = static_cast<MOStock *>(context->insertNewObject(QString::fromLatin1(MOStock::kEntityName)));
        stock->setItem(shown);
    }
    stock->setValueForKey(m_sheet->attributes().valueForKey(kQuantityKey), kQuantityKey);
    // The chosen entry's data becomes the supplier; data that is not a client gives a null
    // supplier.
    stock->setSupplier(dynamic_cast<MOClient *>(KeyValue::object(m_sheet->attributes().valueForKey(kSupplierKey))));
}
