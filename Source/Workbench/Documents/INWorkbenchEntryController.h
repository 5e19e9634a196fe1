// The documents pane of the workbench ("INWorkbenchEntryController"): the business documents of the
// sidebar node, sortable by sent date, date, number, type and total, with the filters of estimates
// (offered while an estimate is listed), payment status and date ranges, and the document's "Lines",
// "Preview" and "Info" detail views (only the preview for an attachment), with the send menu
// (finalise, e-mail, print, save as PDF) and unlocking. Its commands: new documents ("New Document",
// "Add <type>", "Process as..."), duplicate, add with reference, add an attachment, link and unlink,
// print several documents as one job, and the related documents of one document in a second pane
// pushed over this one; the context menu offers them by the selection. Made by the workbench through
// the registry of content controllers. Main thread only.
#pragma once

#include "ViewsAndControls/Commands/CommandResponder.h"
#include "Workbench/Content/INWorkbenchContentController.h"
#include "Workbench/Documents/INEntriesTotalsCalculator.h"

#include <QTimer>

#include <memory>

class INEntryGeneralViewController;
class INEntryLineItemsViewController;
class INEntrySendController;
class INMakeDocumentAction;
class INPaymentsPopoverViewController;
class INPreviewDetailViewController;
class MOEntry;
class MOEntryType;
class QComboBox;
class QLabel;

class INWorkbenchEntryController : public INWorkbenchContentController, public CommandResponder
{
    Q_OBJECT

public:
    explicit INWorkbenchEntryController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INWorkbenchEntryController() override;

    // Registers the pane under its class name with the registry of content controllers.
    static void registerController();

    QString entityName() const override { return QStringLiteral("Entry"); }
    // The 60,000 invoices of a large database take ~35 ms to list in their first order on an opening
    // window's cold store, their first screen a few: long lists open on their first rows.
    qsizetype firstRowsFirstAbove() const override { return 10'000; }
    QList<ArrangedColumn> columns() const override;
    QStringList searchKeyPaths() const override;
    QStringList availableSortDescriptorKeyPaths() const override;
    void arrangedObjectsDidChange() override;
    void refreshAvailableFilterPredicates() override;

    // The filter groups: the references of the shown document (a related-documents pane), estimate
    // status when an estimate is listed, then payment status, then date ranges.
    static FilterGroups filterGroups(bool listsEstimate, ManagedObjectContext &context, MOEntry *shownEntry = nullptr);

    INEntryLineItemsViewController *linesController() const { return m_linesController; }
    INEntryGeneralViewController *editController() const { return m_editController; }
    INPreviewDetailViewController *previewController() const { return m_previewController; }
    // The send menu's commands and the finalise sheet, on the selected document.
    INEntrySendController *sendController() const { return m_sendController; }

    // Unlocks the selected (or right-clicked) document after the user confirms; nothing when it is not
    // locked.
    void unlockSelection();

    // The payments command: for exactly one document (clicked or selected) whose type keeps a balance,
    // its payments popover opens on its list row.
    bool canShowPayments() const;
    INPaymentsPopoverViewController *showPaymentsPopover();

    INWorkbenchActionGroups emptySelectionActions() const override;
    INWorkbenchActionGroups multipleSelectionActions() const override;
    QString multipleSelectionTitle() const override;
    void updateDetailViewControllersWithRepresentedObject(const QVariant &object) override;
    void didShowDetailViewController(INWorkbenchDetailViewController *controller) override;
    QMenu *contextMenuForRow(int row) override;

    // New-document actions: of the shown type ("Add <type>"), and from the selected documents as taken
    // sources ("Process as..."). They preset the pane's make-document action when they run, so no button
    // keeps a document of a closed database.
    INWorkbenchActionPtr actionForNewDocumentOfEntryType(MOEntryType *type) const;
    INWorkbenchActionPtr actionForNewDocumentFromSelection() const;
    // The one action that duplicating and adding with reference preset and run.
    const std::shared_ptr<INMakeDocumentAction> &makeDocumentAction() const { return m_makeDocumentAction; }

    // What the commands act on: the right-clicked row alone when it is outside the selection, else the
    // selection. The last of them is "the document" of single-document commands.
    QList<MOEntry *> commandEntries() const;
    void duplicateSelection();
    void addEntryWithReference(MOEntryType *type);
    void addAttachment(MOEntryType *type);
    void unlinkFromEntry(MOEntry *other);
    void linkWithEntry(MOEntry *other);
    // One print job of the documents' pages in list order, with progress.
    void printSelection();
    // Deletes the documents the commands act on, as one undo step; a document that may not be deleted (it
    // has payments) stays, and an alert says why.
    void deleteSelection();
    // Whether the document has documents related to it (sources, destinations, attachments).
    static bool hasRelatedEntries(const MOEntry *entry);
    // The related documents of the document in the list row `row` (the row of the view that asked); nothing
    // for a row without a document.
    void showEntries(int row);
    // Pushes the related documents of `entry` (its sources, destinations and attachments) as a second
    // pane, selecting `object` there when given.
    void pushEntry(MOEntry *entry, MOEntry *object = nullptr);
    INWorkbenchEntryController *entriesController() const { return m_entriesController; }

    // Edit ▸ Delete while the list has the focus deletes the documents.
    bool respondsToCommand(const QString &command) const override;
    bool validateCommand(const QString &command, QAction *action) override;
    void performCommand(const QString &command, QAction *sender) override;

    // The sum bar's figures, brought up to date with the list.
    const INEntriesTotalsCalculator &totalsCalculator();

protected:
    void viewDidLoad() override;
    void workbenchWillClose(const Notification &notification) override;

private:
    // Presets the make-document action and runs it through the workbench.
    void runMakeDocumentAction(MOEntryType *type, const QList<MOEntry *> &sources);
    // Adds up the listed documents again in the background; the sums shown are greyed until the new ones
    // are in.
    void updateTotals();
    // Shows the sums added up.
    void showTotals();
    // The list's columns, keyboard walk and the row commands shown under the mouse.
    void setUpListTable();
    enum ListColumn { kNumberColumn, kTypeColumn, kClientColumn, kSubjectColumn, kPaymentColumn, kTotalColumn };

    INEntryLineItemsViewController *m_linesController;
    INPreviewDetailViewController *m_previewController;
    INEntrySendController *m_sendController;
    INEntryGeneralViewController *m_editController;
    QList<INWorkbenchDetailViewController *> m_allDetailViewControllers;
    std::shared_ptr<INMakeDocumentAction> m_makeDocumentAction;
    INWorkbenchEntryController *m_entriesController = nullptr;
    QMenu *m_contextMenu = nullptr;
    INEntriesTotalsCalculator m_totals;
    // A burst of list changes adds up once.
    QTimer m_totalsTimer;
    QMetaObject::Connection m_contextChanges;
    QComboBox *m_currencyPopUp = nullptr;
    QLabel *m_totalsLabel = nullptr;
};
