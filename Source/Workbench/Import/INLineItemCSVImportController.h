// Lines of one document from a CSV file ("Import Lines from CSV..." of the lines pane): an open panel for
// a ".csv" or ".txt" file, the column-mapping window over the line fields and the lines' custom fields,
// then one line per record under a progress window with Cancel, added after the document's lines. A
// record whose item number names a catalogue item starts from that item (priced for the document); any
// other record with an item number also makes a catalogue item, in the category named after the
// document's number ("Imported" without one). The import is one undo step; a locked document takes
// none; a cell that does not read as its field, an item group that does not exist or a value a line
// refuses is reported with its record, column and field, and then nothing is imported. Owned by the
// lines pane; main thread only.
#pragma once

#include "Platform/ObjectStore/ManagedObjectHold.h"
#include "Workbench/Import/CSVImportFlow.h"
#include "Workbench/Import/CSVRecordImport.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>

#include <memory>

class INWorkbench;
class ManagedObjectContext;
class MOCategory;
class MOEntry;
class MOLineItem;
class VQCSVImportWindowController;

class INLineItemCSVImportController : public QObject
{
    Q_OBJECT

public:
    // The workbench gives the panels, sheets and alerts.
    explicit INLineItemCSVImportController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INLineItemCSVImportController() override;

    MOEntry *entry() const;
    void setEntry(MOEntry *entry);
    // The window the panel and the sheets are attached to.
    QWidget *window() const { return m_window; }
    void setWindow(QWidget *window) { m_window = window; }
    ManagedObjectContext *managedObjectContext() const;

    // The whole flow: panel, mapping sheet, import into the document.
    void importFromCSV();
    // The mapping window of the last run, while it shows (for tests).
    VQCSVImportWindowController *importWindowController() const { return m_flow->importWindowController(); }

    // The window over the line fields, the custom fields of lines and the file, ready to show.
    static std::unique_ptr<VQCSVImportWindowController> makeImportWindow(ManagedObjectContext &context, const QString &path);

    // Appends one line per record to the document as one undo step; the lines made, in order, when it
    // was imported.
    static CSVRecordImport::Outcome importWithCSVRows(MOEntry &entry, const QList<QVariantMap> &rows,
                                                     const CSVImportMapping &mapping,
                                                     const CSVRecordImport::Progress &progress,
                                                     QList<CSVCellProblem> *problems, QList<MOLineItem *> *lines = nullptr);
    // One record (index `index` of the rows); null, with its problems, when it cannot be imported.
    static MOLineItem *importWithCSVRow(MOEntry &entry, const QVariantMap &row, int index,
                                        const CSVImportMapping &mapping, QList<CSVCellProblem> *problems);
    // The category that takes the catalogue items the import makes: the one titled with the document's
    // number ("Imported" without one), made when missing.
    static MOCategory *destinationCategory(MOEntry &entry);

private:
    void importRecords(VQCSVImportWindowController &window);

    QPointer<INWorkbench> m_workbench;
    QPointer<QWidget> m_window;
    ManagedObjectHold m_entry;
    CSVImportFlow *m_flow;
};
