// The "Usage" page of the catalogue pane: the document lines made from the item, newest document first,
// read from the store as the list shows them; double-clicking one shows its document. Its represented
// object is the item. Main thread only.
#pragma once

#include "Workbench/View/INWorkbenchDetailViewController.h"

#include <memory>

class ArrayController;
namespace Ui {
class ItemUsageView;
}

class INItemUsageViewController : public INWorkbenchDetailViewController
{
    Q_OBJECT

public:
    explicit INItemUsageViewController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INItemUsageViewController() override;

    ArrayController *linesController() const { return m_lines; }
    void setRepresentedObject(const QVariant &object) override;

protected:
    QWidget *loadView() override;

private:
    ArrayController *m_lines;
    std::unique_ptr<Ui::ItemUsageView> m_ui;
};
