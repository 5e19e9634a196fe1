// The "Payments" detail view of a client ("ClientPaymentsView"): the client's account as an outline of
// its sent documents that keep a balance (all, or only those still open), each with its payments
// beneath it, and the client's payments that belong to no document. From it the user adds a payment (to
// the selected document, else to the client), edits one (double click), deletes one, splits one over
// the open documents (Assign...), and opens the client's bank details. Main thread only.
#pragma once

#include "ViewsAndControls/Popover/VQPopover.h"
#include "Workbench/View/INWorkbenchDetailViewController.h"

#include "Platform/ObjectStore/ManagedObjectHold.h"

#include <QPointer>

#include <memory>
#include <vector>

class INPaymentAssignWindowController;
class INPaymentEditViewController;
class ManagedObject;
class MOClient;
class MOEntry;
class MOPayment;
class QTreeWidgetItem;
namespace Ui {
class ClientPaymentsView;
}

class INClientPaymentsViewController : public INWorkbenchDetailViewController
{
    Q_OBJECT

public:
    explicit INClientPaymentsViewController(INWorkbench *workbench, QObject *parent = nullptr);
    ~INClientPaymentsViewController() override;

    void setRepresentedObject(const QVariant &object) override;
    UndoManager *undoManager() const override;
    MOClient *client() const;

    bool listsOutstanding() const { return m_listsOutstanding; }
    void setListsOutstanding(bool outstanding);

    // The client's sent documents of a balancing type (only those with a balance when listing
    // outstanding ones), oldest first.
    QList<MOEntry *> filteredEntriesForClient(const MOClient &client) const;
    // The payments of those documents and the client's payments without a document.
    QList<MOPayment *> filteredPaymentsForClient(const MOClient &client) const;
    // The outline's top level: the documents, then the payments without a document.
    QList<ManagedObject *> statementContent() const;

    // The object of the outline's current row (a document or a payment), or null.
    ManagedObject *selectedObject() const;
    void setSelectedObject(ManagedObject *object);

    // The commands of the pane.
    INPaymentEditViewController *showAddPaymentPopover();
    INPaymentEditViewController *showEditPaymentPopover();
    // Deletes the selected payment (a selected document is never deleted here).
    void deleteSelectedPayment();
    // The assignment sheet for the selected payment.
    INPaymentAssignWindowController *assignPayment();
    // The client's bank details, pushed on the detail side.
    INWorkbenchDetailViewController *showBankDetails();

protected:
    QWidget *loadView() override;
    void workbenchWillClose(const Notification &notification) override;

private:
    void reloadOutline();
    void scheduleReload();
    INPaymentEditViewController *showPaymentForm(QWidget *anchor, const QRect &rect,
                                                 const std::function<void(INPaymentEditViewController &)> &prepare);

    std::unique_ptr<Ui::ClientPaymentsView> m_ui;
    bool m_listsOutstanding = false;
    QPointer<VQPopover> m_popover;
    INPaymentAssignWindowController *m_assignWindowController = nullptr;
    INWorkbenchDetailViewController *m_bankDetailViewController = nullptr;
    QMetaObject::Connection m_changes;
    // The outline's rows point at these; they stay while listed.
    std::vector<ManagedObjectHold> m_listed;
    bool m_reloadScheduled = false;
};
