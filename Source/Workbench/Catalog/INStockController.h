// The stock movements of one item: the list of its stock entries (newest first) and the commands that
// add one, edit the selected one and delete the selected ones. Adding and editing run the "Stock" sheet
// (quantity and supplier); only OK changes anything. Owned by the stock page; main thread only.
#pragma once

#include "Platform/ObjectStore/ManagedObjectHold.h"
#include "Workbench/View/INObjectPopUpFiller.h"

#include <QObject>
#include <QPointer>

#include <memory>

class ArrayController;
class INWindowController;
class MOClient;
class MOItem;
class MOStock;
class QComboBox;
class QLineEdit;
class SheetRunner;
class QWidget;

class INStockController : public QObject
{
    Q_OBJECT

public:
    explicit INStockController(QObject *parent = nullptr);
    ~INStockController() override;

    MOItem *item() const;
    void setItem(MOItem *item);
    // Where the sheet runs: the runner and the window it is attached to.
    void setSheetRunner(SheetRunner *runner, QWidget *window);

    // The item's stock entries, for the page's table.
    ArrayController *stocksController() const { return m_stocks; }

    void addStock();
    void editSelectedStock();
    void deleteSelectedStocks();

    // The sheet being shown (null when none): tests fill and end it.
    INWindowController *sheet() const { return m_sheet.get(); }

private:
    void runSheet(MOStock *stock);
    void applySheet(MOStock *stock);
    QLineEdit *quantityField() const;
    QComboBox *supplierChooser() const;

    ArrayController *m_stocks;
    ManagedObjectHold m_item;
    SheetRunner *m_runner = nullptr;
    QPointer<QWidget> m_window;
    std::unique_ptr<INWindowController> m_sheet;
    INObjectPopUpFiller m_popUps;
};
