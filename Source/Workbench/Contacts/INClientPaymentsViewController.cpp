/*
 * Builds a client's statement as an outline. The top level holds the sent, balancing documents by
 * date, each expanded over its undeleted payments by date, followed by the payments that have no
 * document. reloadOutline rebuilds the whole outline on each represented object, each filter
 * toggle and each relevant store change, with store changes coalesced into one reload per
 * event-loop pass. Rows carry raw object pointers under kObjectRole, and m_listed holds those
 * objects for as long as they are listed. Add and edit open a payment form in one shared popover
 * slot; delete runs inside an INEntryChange.
 */
#include "Workbench/Contacts/INClientPaymentsViewController.h"

#include "Additions/ContextAdditions.h"
#include "Additions/DateAdditions.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOPaymentType.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Controls/Icons.h"
#include "ViewsAndControls/Formatters/INPriceFormatter.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "ViewsAndControls/Popover/VQPopover.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Contacts/INClientBankViewController.h"
#include "Workbench/Contacts/INPaymentAssignWindowController.h"
#include "Workbench/Documents/INEntryChange.h"
#include "Workbench/Documents/INPaymentEditViewController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include "ui_ClientPaymentsView.h"

#include <QHeaderView>
#include <QMainWindow>
#include <QTimer>
#include <QTreeWidget>

#include <algorithm>

namespace {

// The stored object a row stands for.
constexpr int kObjectRole = Qt::UserRole + 1;

QString amountText(const Decimal &amount, const MOCurrency *currency)
{
    // A currency without a code, or no currency at all, formats with an empty code.
    return INPriceFormatter({}, currency ? currency->code() : QString()).stringForObjectValue(QVariant::fromValue(amount));
}

// Builds a payment row: date, type name (or the generic "Payment" when untyped), slip and amount,
// with an unset amount shown as 0. The balance column stays empty because only documents carry a
// balance. The payment pointer is stored so selection can find the row again.
QTreeWidgetItem *paymentItem(MOPayment *payment)
{
    auto *item = new QTreeWidgetItem;
    item->setText(0, DateAdditions::shortFormat(payment->paymentDate()));
    item->setText(1, payment->paymentType() ? payment->paymentType()->name() : localizedAppString(QStringLiteral("Payment")));
    item->setText(2, payment->slip());
    item->setText(3, amountText(payment->amount().value_or(Decimal(0)), payment->currency()));
    item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
    item->setData(0, kObjectRole, QVariant::fromValue<void *>(payment));
    return item;
}

} // namespace

INClientPaymentsViewController::INClientPaymentsViewController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchDetailViewController(workbench, parent)
{
    setTitle(localizedAppString(QStringLiteral("Payments")));
}

INClientPaymentsViewController::~INClientPaymentsViewController()
{
    // The store handler captures this; cutting it keeps a late notification from reloading a
    // half-destroyed controller. An open payment form is closed together with its pane.
    disconnect(m_changes);
    if (m_popover)
        m_popover->close();
}

UndoManager *INClientPaymentsViewController::undoManager() const
{
    return managedObjectContext() ? managedObjectContext()->undoManager() : nullptr;
}

MOClient *INClientPaymentsViewController::client() const
{
    auto *client = dynamic_cast<MOClient *>(KeyValue::object(representedObject()));
    // A deleted client counts as none, so the outline is emptied and the client commands turn off.
    return client && !client->isDeleted() ? client : nullptr;
}

void INClientPaymentsViewController::setRepresentedObject(const QVariant &object)
{
    INWorkbenchDetailViewController::setRepresentedObject(object);
    reloadOutline();
}

void INClientPaymentsViewController::setListsOutstanding(bool outstanding)
{
    // Returns early on an unchanged value. This also ends the loop when setChecked below emits
    // toggled, which is wired back to this method.
    if (m_listsOutstanding == outstanding)
        return;
    m_listsOutstanding = outstanding;
    if (m_ui)
        m_ui->outstandingCheckBox->setChecked(outstanding);
    reloadOutline();
}

QList<MOEntry *> INClientPaymentsViewController::filteredEntriesForClient(const MOClient &client) const
{
    QList<MOEntry *> entries;
    for (MOEntry *entry : client.entries())
        if (!entry->isDeleted() && entry->isSent() && entry->balanceType() != 0
            && (!m_listsOutstanding || entry->totalBalance() != Decimal(0)))
            entries.append(entry);
    // The stable sort keeps the store's order among documents of the same date.
    std::stable_sort(entries.begin(), entries.end(),
                     [](const MOEntry *a, const MOEntry *b) { return a->entryDate() < b->entryDate(); });
    return entries;
}

QList<MOPayment *> INClientPaymentsViewController::filteredPaymentsForClient(const MOClient &client) const
{
    QList<MOPayment *> payments;
    // Payments come in document order and in each document's own order, unsorted, then the orphans
    // in store order.
    for (const MOEntry *entry : filteredEntriesForClient(client))
        for (MOPayment *payment : entry->payments())
            if (!payment->isDeleted())
                payments.append(payment);
    for (MOPayment *payment : client.orphanPayments())
        if (!payment->isDeleted())
            payments.append(payment);
    return payments;
}

QList<ManagedObject *> INClientPaymentsViewController::statementContent() const
{
    QList<ManagedObject *> content;
    const MOClient *shown = client();
    if (!shown)
        return content;
    for (MOEntry *entry : filteredEntriesForClient(*shown))
        content.append(entry);
    // Unlike filteredPaymentsForClient, the orphans are sorted by date here, and deleted ones are
    // skipped after sorting.
    QList<MOPayment *> orphans = shown->orphanPayments();
    std::stable_sort(orphans.begin(), orphans.end(),
                     [](const MOPayment *a, const MOPayment *b) { return a->paymentDate() < b->paymentDate(); });
    for (MOPayment *payment : std::as_const(orphans))
        if (!payment->isDeleted())
            content.append(payment);
    return content;
}

QWidget *INClientPaymentsViewController::loadView()
{
    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::ClientPaymentsView>();
    m_ui->setupUi(view);
    InterfaceLocalizer().localize(view);
    m_ui->addPaymentButton->setIcon(Icons::icon(QStringLiteral("list-add")));
    m_ui->addPaymentButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    m_ui->deletePaymentButton->setIcon(Icons::icon(QStringLiteral("list-remove")));
    m_ui->deletePaymentButton->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // Every column sizes to its contents except column 1 (the type), which takes the spare width.
    // The last section is kept from stretching so the amount columns stay tight.
    m_ui->outlineView->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    m_ui->outlineView->header()->setStretchLastSection(false);
    m_ui->outlineView->header()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_ui->outstandingCheckBox->setChecked(m_listsOutstanding);
    // The box and listsOutstanding stay in step in both directions, because setListsOutstanding
    // sets the box too.
    connect(m_ui->outstandingCheckBox, &QCheckBox::toggled, this, &INClientPaymentsViewController::setListsOutstanding);
    connect(m_ui->addPaymentButton, &QToolButton::clicked, this, [this] { showAddPaymentPopover(); });
    connect(m_ui->deletePaymentButton, &QToolButton::clicked, this, &INClientPaymentsViewController::deleteSelectedPayment);
    connect(m_ui->assignPaymentButton, &QPushButton::clicked, this, [this] { assignPayment(); });
    connect(m_ui->bankDetailsButton, &QPushButton::clicked, this, [this] { showBankDetails(); });
    connect(m_ui->outlineView, &QTreeWidget::itemActivated, this, [this] { showEditPaymentPopover(); });
    // Delete and Assign act only on payments, so they follow whether the current row is a payment
    // or a document.
    connect(m_ui->outlineView, &QTreeWidget::currentItemChanged, this, [this] {
        const bool payment = dynamic_cast<MOPayment *>(selectedObject()) != nullptr;
        m_ui->deletePaymentButton->setEnabled(payment);
        m_ui->assignPaymentButton->setEnabled(payment);
    });
    // A document sent or paid elsewhere, a payment added or changed: the outline follows.
    if (ManagedObjectContext *context = managedObjectContext())
        m_changes = connect(context, &ManagedObjectContext::objectsDidChange, this, [this](const ObjectsChange &change) {
            const auto relevant = [](const ManagedObject *object) {
                const QString &entity = object->entity().name();
                return entity == QLatin1String("Entry") || entity == QLatin1String("Payment") || entity == QLatin1String("Client");
            };
            // A single matching object in any of the three lists schedules the reload and stops
            // the scan.
            for (const QList<ManagedObject *> *objects : { &change.inserted, &change.updated, &change.deleted })
                if (std::any_of(objects->cbegin(), objects->cend(), relevant)) {
                    scheduleReload();
                    return;
                }
        });
    // A represented object set before the view existed could not be shown, since reloadOutline
    // returns without m_ui.
    reloadOutline();
    return view;
}

void INClientPaymentsViewController::workbenchWillClose(const Notification &)
{
    // Drops the store link, the rows and the holds before the workbench closes, so no later change
    // reloads the outline and no row keeps pointing at an object.
    disconnect(m_changes);
    if (m_ui)
        m_ui->outlineView->clear();
    m_listed.clear();
    if (m_popover)
        m_popover->close();
}

void INClientPaymentsViewController::scheduleReload()
{
    // Any number of notifications before the timer fires lead to a single reloadOutline. Example:
    // three notifications in one event-loop pass cause one rebuild.
    if (m_reloadScheduled)
        return;
    m_reloadScheduled = true;
    QTimer::singleShot(0, this, [this] {
        // The flag is cleared before reloading, so any change that arrives after this point
        // schedules a fresh reload.
        m_reloadScheduled = false;
        reloadOutline();
    });
}

void INClientPaymentsViewController::reloadOutline()
{
    if (!m_ui)
        return;
    // The selection is held across clear(), which deletes the rows whose data pointed at it, so
    // the same object can be selected again in the new rows.
    const ManagedObjectHold selected(selectedObject());
    QTreeWidget *outline = m_ui->outlineView;
    outline->clear();
    // The holds are rebuilt in step with the rows: one for each listed document or orphan payment
    // here, and one for each shown document payment below.
    m_listed.clear();
    for (ManagedObject *object : statementContent()) {
        m_listed.emplace_back(object);
        if (auto *entry = dynamic_cast<MOEntry *>(object)) {
            auto *item = new QTreeWidgetItem(outline);
            item->setText(0, DateAdditions::shortFormat(entry->entryDate()));
            item->setText(1, entry->entryType() ? entry->entryType()->label() : QString());
            item->setText(2, entry->nr());
            item->setText(3, amountText(entry->gross(), entry->currency()));
            item->setText(4, amountText(entry->totalBalance(), entry->currency()));
            item->setTextAlignment(3, Qt::AlignRight | Qt::AlignVCenter);
            item->setTextAlignment(4, Qt::AlignRight | Qt::AlignVCenter);
            // Stored as ManagedObject *, the type selectedObject casts the stored pointer back to.
            item->setData(0, kObjectRole, QVariant::fromValue<void *>(static_cast<ManagedObject *>(entry)));
            QList<MOPayment *> payments = entry->payments();
            std::stable_sort(payments.begin(), payments.end(),
                             [](const MOPayment *a, const MOPayment *b) { return a->paymentDate() < b->paymentDate(); });
            for (MOPayment *payment : std::as_const(payments))
                if (!payment->isDeleted()) {
                    m_listed.emplace_back(payment);
                    item->addChild(paymentItem(payment));
                }
            // Documents are shown expanded so their payments are visible without a click.
            item->setExpanded(true);
        } else if (auto *payment = dynamic_cast<MOPayment *>(object)) {
            outline->addTopLevelItem(paymentItem(payment));
        }
    }
    // If the held object is no longer listed, for example a paid document while only outstanding
    // ones are listed, no row becomes current and the payment buttons turn off.
    setSelectedObject(selected.get());
    const bool payment = dynamic_cast<MOPayment *>(selectedObject()) != nullptr;
    m_ui->deletePaymentButton->setEnabled(payment);
    m_ui->assignPaymentButton->setEnabled(payment);
    // Adding a payment and showing bank details need a live client; the other two buttons need a
    // selected payment.
    m_ui->addPaymentButton->setEnabled(client() != nullptr);
    m_ui->bankDetailsButton->setEnabled(client() != nullptr);
}

ManagedObject *INClientPaymentsViewController::selectedObject() const
{
    const QTreeWidgetItem *item = m_ui ? m_ui->outlineView->currentItem() : nullptr;
    // Reads back the pointer stored under kObjectRole. A deleted object reads as none, so no
    // command acts on it.
    auto *object = item ? static_cast<ManagedObject *>(item->data(0, kObjectRole).value<void *>()) : nullptr;
    return object && !object->isDeleted() ? object : nullptr;
}

void INClientPaymentsViewController::setSelectedObject(ManagedObject *object)
{
    if (!m_ui || !object)
        return;
    // Walks every row, including payments nested under documents, and selects the first whose
    // stored pointer matches. An unlisted object leaves the current row unchanged.
    for (QTreeWidgetItemIterator it(m_ui->outlineView); *it; ++it)
        if ((*it)->data(0, kObjectRole).value<void *>() == object) {
            m_ui->outlineView->setCurrentItem(*it);
            return;
        }
}

INPaymentEditViewController *INClientPaymentsViewController::showPaymentForm(
    QWidget *anchor, const QRect &rect, const std::function<void(INPaymentEditViewController &)> &prepare)
{
    // Only one payment form is open at a time; opening a new one closes the previous one.
    if (m_popover)
        m_popover->close();
    auto *popover = new VQPopover(anchor->window());
    popover->setBehavior(VQPopover::Behavior::SemiTransient);
    auto *form = new INPaymentEditViewController(popover);
    // prepare fills the form for adding or editing before it is shown.
    prepare(*form);
    // Saving or cancelling closes the popover through performClose, so the same close callback
    // runs as for any other closing.
    form->didSavePayment = [popover](MOPayment *) { popover->performClose(); };
    form->didCancel = [popover] { popover->performClose(); };
    popover->setContentWidget(form->view());
    m_popover = popover;
    // The close callback deletes the popover later, and m_popover, a QPointer, then reads null.
    popover->showRelativeToRect(rect, anchor, VQPopover::Edge::MaxY, [popover] { popover->deleteLater(); });
    return form;
}

INPaymentEditViewController *INClientPaymentsViewController::showAddPaymentPopover()
{
    MOClient *shown = client();
    if (!shown)
        return nullptr;
    // Calling view() here is what makes m_ui usable below when the pane has not been shown yet.
    view();
    // With a document selected, the new payment goes to that document; with a payment or nothing
    // selected, it goes to the client.
    auto *entry = dynamic_cast<MOEntry *>(selectedObject());
    return showPaymentForm(m_ui->addPaymentButton, m_ui->addPaymentButton->rect(), [entry, shown](INPaymentEditViewController &form) {
        if (entry)
            form.prepareContentForNewPaymentWithEntry(entry);
        else
            form.prepareContentForNewPaymentWithClient(shown);
    });
}

INPaymentEditViewController *INClientPaymentsViewController::showEditPaymentPopover()
{
    auto *payment = dynamic_cast<MOPayment *>(selectedObject());
    if (!payment || !m_ui)
        return nullptr;
    QTreeWidget *outline = m_ui->outlineView;
    // The form points at the current row across the full width of the viewport.
    const QRect row = outline->visualItemRect(outline->currentItem());
    return showPaymentForm(outline->viewport(), QRect(0, row.y(), outline->viewport()->width(), row.height()),
                           [payment](INPaymentEditViewController &form) { form.prepareContentForEditingPayment(payment); });
}

void INClientPaymentsViewController::deleteSelectedPayment()
{
    auto *payment = dynamic_cast<MOPayment *>(selectedObject());
    ManagedObjectContext *context = managedObjectContext();
    if (!payment || !context)
        return;
    // The change lives until the function returns, so the deletion happens inside it.
    const INEntryChange change(*context, QStringLiteral("Delete Payment"));
    ContextAdditions::deleteEntities(*context, { payment });
}

INPaymentAssignWindowController *INClientPaymentsViewController::assignPayment()
{
    auto *payment = dynamic_cast<MOPayment *>(selectedObject());
    INWorkbench *bench = workbench();
    if (!payment || !bench || !bench->services().interface)
        return nullptr;
    // Created once as a child of this controller and reused for each later payment.
    if (!m_assignWindowController)
        m_assignWindowController = new INPaymentAssignWindowController(this);
    m_assignWindowController->showWindowWithPayment(payment, bench->window(), *bench->services().interface->sheets);
    return m_assignWindowController;
}

INWorkbenchDetailViewController *INClientPaymentsViewController::showBankDetails()
{
    MOClient *shown = client();
    if (!shown || !workbench())
        return nullptr;
    // The bank controller is reused, so its title and represented object are set anew for the
    // current client each time.
    if (!m_bankDetailViewController)
        m_bankDetailViewController = new INClientBankViewController(workbench(), this);
    m_bankDetailViewController->setTitle(shown->primaryName());
    m_bankDetailViewController->setRepresentedObject(KeyValue::fromObject(shown));
    workbench()->pushDetailViewController(m_bankDetailViewController);
    return m_bankDetailViewController;
}
