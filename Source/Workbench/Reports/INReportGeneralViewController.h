// The table page of a report ("ReportGeneralView"): for the smart collection it represents, the objects
// of the report's kind that the collection's filter lets through, in a table that stands on the store's
// fetched results (rows read as they are shown, sorted by clicking a header); above it the collection's
// filter in a predicate editor, which edits the stored filter directly; below it the groups and sums of
// the listed objects, added up by the store (INReportSummary); and the CSV export of the listed rows
// through the export window, the table's shown columns ticked in their order. Columns follow the
// database's custom fields and tax groups as they change; which are shown, and their order, are kept per
// kind in the user defaults ("Report<kind>Table"). Double-clicking a row shows its object in its own
// pane. Owned by the reports pane, one per kind; main thread only.
#pragma once

#include "Platform/Predicates/Predicate.h"
#include "ViewsAndControls/PredicateEditor/PredicateRowTemplate.h"
#include "ViewsAndControls/PredicateEditor/VQPredicateEditor.h"
#include "Workbench/Reports/INReportColumns.h"
#include "Workbench/Reports/INReportKind.h"
#include "Workbench/Reports/INReportSummary.h"
#include "Workbench/View/INWorkbenchDetailViewController.h"

#include <QCheckBox>
#include <QLabel>
#include <QPointer>
#include <QTableView>
#include <QTimer>

#include <memory>

class ArrayController;
class MOSmartCollection;
class VQCSVExportWindowController;

class INReportGeneralViewController : public INWorkbenchDetailViewController
{
    Q_OBJECT

public:
    INReportGeneralViewController(INWorkbench *workbench, const INReportKind &kind, QObject *parent = nullptr);
    ~INReportGeneralViewController() override;

    const INReportKind &kind() const { return m_kind; }
    const QString &entityName() const { return m_kind.targetEntityName; }
    bool allowsSidebarRepresentation() const { return m_kind.allowsSidebarRepresentation; }

    // The row templates of the kind's filter: text rows, then the date-range, exact-date and
    // compare-date rows of its dates, then the true/false row of its booleans.
    static QList<std::shared_ptr<const PredicateRowTemplate>> rowTemplates(const INReportKind &kind);

    // The collection shown (a smart collection of this kind).
    void setRepresentedObject(const QVariant &object) override;
    MOSmartCollection *collection() const;

    ArrayController *arrayController() const { return m_arrayController; }
    // The filter's editor, made with the view.
    VQPredicateEditor *predicateEditor() const { return m_predicateEditor; }
    QTableView *tableView() const { return m_tableView; }

    // The groups and sums of the listed objects, brought up to date.
    const INReportSummary &summary();
    // Why the listed objects are none although the collection may have some (its filter unreadable).
    const Error &listError() const { return m_listError; }

    // Columns: all of the kind, which are shown, and the order the table shows them in.
    const QList<INReportColumn> &reportColumns() const { return m_columns; }
    bool isColumnVisible(const QString &identifier) const;
    void setColumnVisible(const QString &identifier, bool visible);
    // The identifiers of the shown columns in display order: what the export ticks.
    QStringList shownColumnIdentifiers() const;

    // Writes the listed rows with the shown columns (formatted as shown: dates with date and time) to
    // the file, atomically, with commas and UTF-8.
    bool exportObjects(const QVariantList &objects, const QString &path, Error *error = nullptr);
    // The export window over every column, the shown ones ticked in their order.
    VQCSVExportWindowController *exportWindowController();
    // The command: the export window as a sheet, then the save panel.
    void exportCSV();

    // Double-click: the object in its own pane (documents, items, clients; payments have none).
    void showEntity(const QVariant &object);

protected:
    QWidget *loadView() override;
    void viewDidLoad() override;
    void workbenchWillClose(const Notification &notification) override;

private:
    void startObservingContext();
    void rebuildColumns();
    void applyColumnVisibility();
    // Each column as wide as its title and the widest text it usually shows.
    void fitColumnWidths();
    void saveColumnState();
    QString columnDefaultsKey() const;
    void applyFilter();
    void updateSummary();
    void showColumnMenu(const QPoint &position);

    const INReportKind &m_kind;
    ArrayController *m_arrayController;
    QList<INReportColumn> m_columns;
    QStringList m_shownColumns; // identifiers in display order
    Error m_listError;
    INReportSummary m_summary;
    bool m_summaryCurrent = false;
    QTimer m_summaryTimer;
    QMetaObject::Connection m_contextChanges;
    QPointer<QTableView> m_tableView;
    QPointer<VQPredicateEditor> m_predicateEditor;
    QPointer<QLabel> m_summaryLabel;
    QPointer<QCheckBox> m_showsInSidebarCheckBox;
    VQCSVExportWindowController *m_exportWindowController = nullptr;
    bool m_restoringColumns = false;
};
