// The clients pane of the workbench ("INWorkbenchClientController", the sidebar's "Contacts"): the
// database's clients and suppliers with filters by role and by payment status, sorted by name, number
// or place, and the selected client's detail views "General", "Custom", "Payments", "Statement" and
// "Notes". Its commands add clients (by hand, as suppliers, from the address book, from a CSV file),
// delete them, record a payment, show a client's documents and print account statements; the add
// button and the list's context menu offer them. Made by the workbench through the registry of content
// controllers. Main thread only.
#pragma once

#include "Platform/ObjectStore/ManagedObjectID.h"
#include "ViewsAndControls/Popover/VQPopover.h"
#include "Workbench/Content/INWorkbenchContentController.h"
#include "Workbench/Support/BackgroundStoreReader.h"

#include <QDate>
#include <QHash>
#include <QSet>

#include <memory>
#include <optional>

class INClientCustomViewController;
class INClientGeneralViewController;
class INClientNotesViewController;
class INClientPaymentsViewController;
class INPaymentEditViewController;
class INPreviewDetailViewController;
class INPreviewRenderer;
class INPrintAccountStatementAction;
class INWorkbenchEntryController;
class MOClient;

class INWorkbenchClientController : public INWorkbenchContentController, public INWorkbenchActionDelegate
{
    Q_OBJECT

public:
    explicit INWorkbenchClientController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INWorkbenchClientController() override;

    // Registers the pane and its add commands ("INMakeClientAction",
    // "INMakeClientFromAddressBookAction") with the workbench's registries.
    static void registerController();
    // Takes them out again (tests that need the application without them).
    static void unregisterController();

    QString entityName() const override { return QStringLiteral("Client"); }
    // The whole list of 100,000 clients in their first order takes 135 ms to fetch, its first screen 35:
    // long lists open on their first rows.
    static constexpr qsizetype kFirstRowsFirstAbove = 10'000;
    qsizetype firstRowsFirstAbove() const override { return kFirstRowsFirstAbove; }
    QList<ArrangedColumn> columns() const override;
    QStringList searchKeyPaths() const override;
    QStringList availableSortDescriptorKeyPaths() const override;
    // Role ("Clients", "Suppliers", "Companies") and payment status ("Open", "Overdue", "Paid").
    static FilterGroups filterGroups();

    QString multipleSelectionTitle() const override;
    // The four add commands as one group.
    INWorkbenchActionGroups emptySelectionActions() const override;
    INWorkbenchActionGroups multipleSelectionActions() const override { return emptySelectionActions(); }
    // "Add Client", "Add Supplier", "Import from Address Book", then "Import from CSV...".
    INWorkbenchActionGroups addActionGroups() const;
    QMenu *contextMenuForRow(int row) override;
    void didShowDetailViewController(INWorkbenchDetailViewController *controller) override;

    INClientGeneralViewController *generalController() const { return m_generalController; }
    INClientPaymentsViewController *paymentsController() const { return m_paymentsController; }
    INPreviewDetailViewController *previewController() const { return m_previewController; }

    // What the commands act on: the right-clicked row alone when it is outside the selection, else the
    // selection.
    QList<MOClient *> commandClients() const;
    // Deletes the selected clients (those that may be deleted; the others are named in an alert).
    void remove();
    // The payment form for a new payment of the (last) client the command applies to, in a popover at
    // its row.
    INPaymentEditViewController *addPayment();
    // Pushes the documents of the client the command applies to over the list.
    void showEntries();
    // The account statements of the clients the command applies to, in one PDF.
    void printAccountStatement();
    INWorkbenchEntryController *entriesController() const { return m_entriesController; }
    // The statement's send menu: save, print and e-mail of the statement shown.
    QMenu *sendMenu() const { return m_sendMenu; }
    // Whether statements list only outstanding documents (the payments pane's switch).
    bool listsOutstanding() const;

    // The statement's send actions act on the last selected client; e-mail goes to its default
    // contact's address.
    INWorkbenchActionPtr workbenchWillPerformAction(INWorkbench &workbench, const INWorkbenchActionPtr &action) override;

    // Whether colour labels of listed clients are being read on another thread; their rows show no label
    // until they come, then are painted again.
    bool isReadingColorLabels() const { return !m_colorLabelsRead.isEmpty(); }

protected:
    void viewDidLoad() override;
    void workbenchWillClose(const Notification &notification) override;

private:
    struct ColorLabelsReading;

    // The colour label of a listed client's payment status, 0 while it is being read. The statuses of the
    // rows on screen are read together (MOClient::paymentStatuses) and kept on the same day while no save
    // is merged into the context and no edit reaches the client (INKeptBalance::storedClientsReached). The
    // store's statuses of the clients no unsaved change reaches are read on another thread (the first read
    // after an open took about 50 ms of the window's first paints); those an edit reaches, and new clients,
    // are judged here from what the window holds.
    int colorLabelOf(MOClient *client);
    // Forgets the labels a change of the context since they were read may have moved; at each change
    // and before a label is read.
    void forgetColorLabelsMoved(ManagedObjectContext &context, const QDate &today);
    // Reads the store's statuses of `clients` on the reader's thread; their rows are painted again once taken.
    void readColorLabels(ManagedObjectContext &context, const QList<MOClient *> &clients);
    // Judges the labels of `clients` here, as the context holds them.
    void judgeColorLabels(ManagedObjectContext &context, const QList<MOClient *> &clients);
    void takeColorLabels(const std::shared_ptr<ColorLabelsReading> &reading);
    QList<MOClient *> clientsOnScreen() const;

    INClientGeneralViewController *m_generalController;
    INClientCustomViewController *m_customController;
    INClientPaymentsViewController *m_paymentsController;
    INPreviewDetailViewController *m_previewController;
    INClientNotesViewController *m_notesController;
    std::shared_ptr<INPrintAccountStatementAction> m_printAccountStatementAction;
    INWorkbenchEntryController *m_entriesController = nullptr;
    QPointer<VQPopover> m_popover;
    QMenu *m_contextMenu = nullptr;
    QMenu *m_sendMenu = nullptr;
    std::unique_ptr<INPreviewRenderer> m_statementRenderer;
    QHash<ManagedObjectID, int> m_colorLabels;
    quint64 m_colorLabelsChange = 0;
    QDate m_colorLabelsDay;
    // The stored clients the context's unsaved changes reached, and the saves merged into it, as the
    // labels were read; no reach: any client.
    std::optional<QSet<qint64>> m_colorLabelsReach;
    quint64 m_colorLabelsMerges = 0;
    QPointer<ManagedObjectContext> m_colorLabelsContext; // whose changes are followed
    QMetaObject::Connection m_colorLabelsChanges;
    QSet<ManagedObjectID> m_colorLabelsRead; // being read on the other thread
    quint64 m_colorLabelsForgotten = 0; // times every label was forgotten: a read asked before is dropped
    // Last: it goes first, waiting for a read under way.
    BackgroundStoreReader m_colorLabelsReader { "ambrel.clients.labels" };
};
