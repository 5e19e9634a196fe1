// Catalogue items from a CSV file ("Import from CSV..." of the catalogue pane): an open panel for a
// ".csv" or ".txt" file, the column-mapping window over the item fields and the items' custom fields,
// a question before six or more new categories are made, then one item per record under a progress
// window with Cancel. A record updates the item of its number or makes a new one (the next number when
// it gives none), and may name its supplier (made when missing), stock received, category, currency,
// unit and item group. The import is one undo step; a cell that does not read as its field, a currency
// no locale uses, an item group that does not exist or a value an item refuses is reported with its
// record, column and field, and then nothing is imported. Made by the pane on first use; main thread only.
#pragma once

#include "Workbench/Import/CSVImportFlow.h"
#include "Workbench/Import/CSVRecordImport.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <memory>

class INWorkbenchCatalogController;
class ManagedObjectContext;
class MOCategory;
class MOItem;
class VQCSVImportWindowController;

class INCatalogCSVImporter : public QObject
{
    Q_OBJECT

public:
    // From this many new categories on, the user is asked first.
    static constexpr int kNewCategoriesAsked = 6;

    // The pane whose window, context and shown category the import uses; it owns the importer.
    explicit INCatalogCSVImporter(INWorkbenchCatalogController *contentController);
    ~INCatalogCSVImporter() override;

    INWorkbenchCatalogController *contentController() const { return m_contentController; }

    // The whole flow: panel, mapping sheet, question, import.
    void importFromCSV();
    // After the mapping sheet ended with Import: the records (or the alert naming the bad cells), the
    // question about new categories, the import, the last item selected.
    void performCSVImport(const std::shared_ptr<VQCSVImportWindowController> &window);
    // The mapping window of the last run, while it shows (for tests).
    VQCSVImportWindowController *importWindowController() const { return m_flow->importWindowController(); }

    // The window over the item fields, the custom fields of items and the file, ready to show.
    static std::unique_ptr<VQCSVImportWindowController> makeImportWindow(ManagedObjectContext &context, const QString &path);
    // How many categories the records name that do not exist yet.
    static int numberOfNewCategories(ManagedObjectContext &context, const QList<QVariantMap> &rows);

    // Imports the records as one undo step; `shownCategory` takes new items that end without a
    // category. The items made or updated, in record order, when it was imported.
    static CSVRecordImport::Outcome importItemsWithCSVRows(ManagedObjectContext &context, const QList<QVariantMap> &rows,
                                                          const CSVImportMapping &mapping, MOCategory *shownCategory,
                                                          const CSVRecordImport::Progress &progress,
                                                          QList<CSVCellProblem> *problems, QList<MOItem *> *items = nullptr);
    // One record (index `index` of the rows); null, with its problems, when it cannot be imported.
    static MOItem *importItemWithCSVRow(ManagedObjectContext &context, const QVariantMap &row, int index,
                                        const CSVImportMapping &mapping, MOCategory *shownCategory,
                                        QList<CSVCellProblem> *problems);

private:
    void importRecords(const QList<QVariantMap> &rows, const CSVImportMapping &mapping);

    QPointer<INWorkbenchCatalogController> m_contentController;
    CSVImportFlow *m_flow;
};
