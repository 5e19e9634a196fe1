// The "Lines" detail view of a document: its lines in a table typed through like a spreadsheet (Tab
// moves through a line's cells), a menu of the six line types to add below the selection, removing,
// moving lines with Ctrl+Up and Ctrl+Down, and the document's totals updating as the user types. The
// decisions are INEntryLineItemsEditor's; a locked document shows its lines read-only. Main thread only.
#pragma once

#include "Workbench/Documents/INEntryLineItemsEditor.h"
#include "Workbench/View/INWorkbenchDetailViewController.h"

#include <memory>

class INLineItemsTableModel;
class QAction;
class QTableView;
namespace Ui {
class EntryLineItemsView;
}

class INEntryLineItemsViewController : public INWorkbenchDetailViewController
{
    Q_OBJECT

public:
    explicit INEntryLineItemsViewController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INEntryLineItemsViewController() override;

    void setRepresentedObject(const QVariant &object) override;
    UndoManager *undoManager() const override;

    INEntryLineItemsEditor &editor() { return *m_editor; }
    INLineItemsTableModel *model() const { return m_model; }
    QTableView *tableView() const;

    // The commands of the view, on the rows the selection (or a right-click) applies to.
    void insertLineItemBySenderTag(int tag);
    void removeSelectedLineItems();
    void moveSelectedLineItem(int direction);

protected:
    QWidget *loadView() override;

private:
    QList<qsizetype> applicableRows() const;
    void refresh();
    void showRefusal(const QString &reason);

    std::unique_ptr<INEntryLineItemsEditor> m_editor;
    std::unique_ptr<Ui::EntryLineItemsView> m_ui;
    INLineItemsTableModel *m_model = nullptr;
    int m_clickedRow = -1;
};
