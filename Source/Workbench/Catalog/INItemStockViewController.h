// The "Stock" page of the catalogue pane: what was received, sold and is left of the item, and its stock
// movements with the commands of INStockController. Its represented object is the item. Main thread only.
#pragma once

#include "Workbench/View/INWorkbenchDetailViewController.h"

#include <memory>

class INStockController;
namespace Ui {
class ItemStockView;
}

class INItemStockViewController : public INWorkbenchDetailViewController
{
    Q_OBJECT

public:
    explicit INItemStockViewController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INItemStockViewController() override;

    INStockController *stockController() const { return m_stockController; }
    void setRepresentedObject(const QVariant &object) override;
    UndoManager *undoManager() const override;

protected:
    QWidget *loadView() override;

private:
    void showFigures();

    INStockController *m_stockController;
    std::unique_ptr<Ui::ItemStockView> m_ui;
    QMetaObject::Connection m_changes;
};
