// The catalogue pane of the workbench ("INWorkbenchCatalogController", titled "Inventory"): the items of
// the sidebar's category or smart catalogue, with the filters "In Stock" and "Sold out", sortable by
// title, number, stock on hand and colour label, each row in its item's colour label and draggable onto
// category nodes and document lines. Its detail pages are "General" (prices, price rules, custom
// fields), "Stock", "Usage", "Notes" and "Files". Commands add, duplicate and delete items, and import
// them from a CSV file (beside "Add Item" where the pane offers its add commands).
// A smart catalogue whose stored search cannot be read lists nothing and says so. Made by the workbench
// through the registry of content controllers. Main thread only.
#pragma once

#include "Workbench/Content/INWorkbenchContentController.h"

#include <memory>

class INCatalogCSVImporter;
class INWorkbenchAction;
class UnreadableSearchNotice;

class INWorkbenchCatalogController : public INWorkbenchContentController
{
    Q_OBJECT

public:
    explicit INWorkbenchCatalogController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INWorkbenchCatalogController() override;

    // Registers the pane and the item and category commands under their class names.
    static void registerController();

    QString entityName() const override { return QStringLiteral("Item"); }
    QList<ArrangedColumn> columns() const override;
    QStringList searchKeyPaths() const override;
    QStringList availableSortDescriptorKeyPaths() const override;

    // The commands of the list: a new item (through the workbench), delete the applicable items, and a
    // copy of the last applicable item with the next number, selected.
    void add();
    void remove();
    void duplicate();
    // "Import from CSV...": the importer, made on first use, runs its flow.
    void importFromCSV(INWorkbenchAction *sender = nullptr);
    INCatalogCSVImporter *csvImporter() const { return m_csvImporter; }

    // Why the list is empty although the sidebar's node names a search: the stored search of the smart
    // catalogue cannot be read. Empty otherwise.
    const QString &notice() const;

protected:
    void viewDidLoad() override;
    QMenu *contextMenuForRow(int row) override;

private:
    INWorkbenchActionPtr m_makeItemAction;
    INWorkbenchActionPtr m_importAction;
    INCatalogCSVImporter *m_csvImporter = nullptr;
    UnreadableSearchNotice *m_notice;
    QMenu *m_contextMenu = nullptr;
};
