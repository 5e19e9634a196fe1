/*
 * The clients pane of the workbench. It lists clients with name, contact, number, city and
 * payment-status columns, hosts the detail views and runs the commands of its add and context
 * menus. Rows are coloured by payment status through `colorLabelOf`, which caches a label per
 * object ID. Clients that unsaved changes reach are judged in the main context; the rest are read
 * on a background reader, and `takeColorLabels` accepts that answer only if no labels were
 * forgotten in the meantime. `forgetColorLabelsMoved` runs on every context change and on a new
 * day, dropping either all labels or only those the edits reach. Commands act on `commandClients`.
 */
#include "Workbench/Contacts/INWorkbenchClientController.h"

#include "Additions/ColorLabel.h"
#include "Additions/ContextAdditions.h"
#include "Model/Derived/INKeptBalance.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "ViewsAndControls/ColorWells/INColorCodedRowDelegate.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Controls/Icons.h"
#include "ViewsAndControls/Formatters/INPaymentStatusFormatter.h"
#include "ViewsAndControls/Popover/VQPopover.h"
#include "Workbench/Actions/INWorkbenchActionRegistry.h"
#include "Workbench/Actions/WorkbenchActionMenus.h"
#include "Workbench/Assets/INAssetsViewController.h"
#include "Workbench/Contacts/INClientCustomViewController.h"
#include "Workbench/Contacts/INClientGeneralViewController.h"
#include "Workbench/Contacts/INClientNotesViewController.h"
#include "Workbench/Contacts/INClientPaymentsViewController.h"
#include "Workbench/Contacts/INClientStatementPreviewDelegate.h"
#include "Workbench/Contacts/INImportClientFromCSVAction.h"
#include "Workbench/Contacts/INMakeClientAction.h"
#include "Workbench/Contacts/INMakeClientFromAddressBookAction.h"
#include "Workbench/Content/INContentControllerRegistry.h"
#include "Workbench/Content/ListColumnWidths.h"
#include "Workbench/Documents/INEntryChange.h"
#include "Workbench/Documents/INPaymentEditViewController.h"
#include "Workbench/Documents/INWorkbenchEntryController.h"
#include "Workbench/Sending/INPreviewDetailViewController.h"
#include "Workbench/Sending/INPreviewRenderer.h"
#include "Workbench/Sending/INPreviewShareAction.h"
#include "Workbench/Sending/INPrintAccountStatementAction.h"
#include "Workbench/Sending/SendingServices.h"
#include "Workbench/View/INWorkbenchViewController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QAction>
#include <QBoxLayout>
#include <QHeaderView>
#include <QLocale>
#include <QMenu>
#include <QTableView>
#include <QToolButton>

namespace {

// The list's columns, in the order `columns()` gives them.
enum Column { kNameColumn, kContactColumn, kNumberColumn, kCityColumn, kPaymentColumn };

MOClient *clientOf(const QVariant &object)
{
    // Returns null for any object that is not a client.
    return dynamic_cast<MOClient *>(KeyValue::object(object));
}

// The add commands' actions as the workbench makes them, by the names of its menu commands, titled as
// the pane shows them.
INWorkbenchActionPtr addAction(INWorkbench *workbench, const QString &command, const char *title, const char *image)
{
    // Returns null when there is no workbench or no action for the command; `addActionGroups`
    // drops such results.
    INWorkbenchActionPtr made = workbench ? workbench->actionForAddCommand(command) : nullptr;
    if (!made)
        return nullptr;
    made->setTitle(localizedAppString(QString::fromLatin1(title)));
    made->setImageNamed(QString::fromLatin1(image));
    return made;
}

} // namespace

INWorkbenchClientController::INWorkbenchClientController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchContentController(workbench, parent)
    , m_generalController(new INClientGeneralViewController(workbench, this))
    , m_customController(new INClientCustomViewController(workbench, this))
    , m_paymentsController(new INClientPaymentsViewController(workbench, this))
    , m_notesController(new INClientNotesViewController(workbench, this))
    , m_printAccountStatementAction(std::make_shared<INPrintAccountStatementAction>(SendingServices::ofWorkbench(*workbench)))
{
    setTitle(localizedAppString(QStringLiteral("Clients")));
    setEmptySelectionTitle(localizedAppString(QStringLiteral("Add Client")));
    const SendingServices services = SendingServices::ofWorkbench(*workbench);
    QPointer<INWorkbenchClientController> self(this);
    // The lambda reads the pane through a QPointer and returns false once the pane is gone.
    auto delegate = std::make_unique<INClientStatementPreviewDelegate>(
        [self] { return self && self->listsOutstanding(); }, services.defaults);
    // The renderer binds to the delegate before the unique_ptr moves into the preview controller.
    // Moving a unique_ptr leaves the object where it is.
    m_statementRenderer = std::make_unique<INPreviewRenderer>(*delegate);
    m_previewController = new INPreviewDetailViewController(workbench, std::move(delegate), this);
    m_previewController->setTitle(localizedAppString(QStringLiteral("Statement")));

    // The statement's send menu: save, print and e-mail, each asking this pane which client it is for.
    QList<INWorkbenchActionPtr> share { std::make_shared<INPreviewSaveAction>(services),
                                        std::make_shared<INPreviewPrintAction>(services),
                                        std::make_shared<INPreviewEmailAction>(services) };
    for (const INWorkbenchActionPtr &action : share) {
        static_cast<INPreviewShareAction *>(action.get())->setPreviewController(m_statementRenderer.get());
        // With this pane as delegate, `workbenchWillPerformAction` gives each action its client
        // and recipient just before it runs.
        action->setDelegate(this);
    }
    m_sendMenu = WorkbenchActionMenus::menuWithActions({ share }, workbench);
    // The menu is left unparented, so the destructor deletes it explicitly.
    m_sendMenu->setParent(nullptr);
    m_previewController->setSendMenu(m_sendMenu);

    setDetailViewControllers({ m_generalController, m_customController, m_paymentsController, m_previewController,
                               m_notesController, new INAssetsViewController(workbench, this) });
    // Two groups: the client, supplier and company roles, and the payment statuses.
    setAvailableFilterPredicates(filterGroups());
}

INWorkbenchClientController::~INWorkbenchClientController()
{
    // `m_sendMenu` has no parent, so nothing else deletes it.
    delete m_sendMenu;
}

void INWorkbenchClientController::registerController()
{
    // The same three registrations are removed by name in `unregisterController`.
    INContentControllerRegistry::registerController<INWorkbenchClientController>(
        QString::fromLatin1(INWorkbench::kClientControllerKey));
    INMakeClientAction::registerAction();
    INMakeClientFromAddressBookAction::registerAction();
}

void INWorkbenchClientController::unregisterController()
{
    INContentControllerRegistry::shared().unregisterClass(QString::fromLatin1(INWorkbench::kClientControllerKey));
    INWorkbenchActionRegistry::shared().unregisterClass(QStringLiteral("INMakeClientAction"));
    INWorkbenchActionRegistry::shared().unregisterClass(QStringLiteral("INMakeClientFromAddressBookAction"));
}

QList<ArrangedColumn> INWorkbenchClientController::columns() const
{
    // The order must match the Column enum, which `viewDidLoad` uses to size the sections.
    return { { QStringLiteral("primaryName"), QStringLiteral("primaryName"), QStringLiteral("Name") },
             { QStringLiteral("secondaryName"), QStringLiteral("secondaryName"), QStringLiteral("Contact") },
             { QStringLiteral("nr"), QStringLiteral("nr"), QStringLiteral("Number") },
             { QStringLiteral("defaultAddress.city"), QStringLiteral("defaultAddress.city"), QStringLiteral("City") },
             { QStringLiteral("paymentStatus"), QStringLiteral("paymentStatus"), QStringLiteral("Payment"),
               std::make_shared<INPaymentStatusFormatter>() } };
}

QStringList INWorkbenchClientController::searchKeyPaths() const
{
    // Any contact or address of a client counts, not only its default one.
    return { QStringLiteral("company"), QStringLiteral("nr"), QStringLiteral("contacts.firstName"),
             QStringLiteral("contacts.lastName"), QStringLiteral("contacts.email"), QStringLiteral("addresses.city") };
}

QStringList INWorkbenchClientController::availableSortDescriptorKeyPaths() const
{
    return { QStringLiteral("defaultContact.firstName"), QStringLiteral("defaultContact.lastName"),
             QStringLiteral("company"), QStringLiteral("primaryName"), QStringLiteral("secondaryName"),
             QStringLiteral("nr"), QStringLiteral("defaultAddress.zip"), QStringLiteral("defaultAddress.city"),
             QStringLiteral("defaultAddress.country") };
}

INWorkbenchContentController::FilterGroups INWorkbenchClientController::filterGroups()
{
    const auto filter = [](const char *title, const char *format) {
        return FilterPredicate { QString::fromLatin1(title), Predicate::parse(QString::fromLatin1(format)) };
    };
    return { { filter("Clients", "isClient == YES"), filter("Suppliers", "isSupplier == YES"),
               filter("Companies", "isCompany == YES") },
             // A client's payment status is the first of its documents' statuses that counts. The store
             // settles the clients whose documents keep their balances in SQL (MOClient::queryEquivalent,
             // which narrows the others to those with a document of the status), and memory judges only the
             // clients that leaves; a second, narrowing term would leave them all to memory.
             { filter("Open", "paymentStatus in {'overdue', 'open', 'partial'}"),
               filter("Overdue", "paymentStatus like 'overdue'"),
               filter("Paid", "paymentStatus like 'paid'") } };
}

QString INWorkbenchClientController::multipleSelectionTitle() const
{
    // For example "Clients (3)", with the count formatted in the user's locale.
    return QStringLiteral("%1 (%2)").arg(localizedAppString(QStringLiteral("Clients")),
                                         QLocale().toString(selectedObjects().size()));
}

INWorkbenchActionGroups INWorkbenchClientController::addActionGroups() const
{
    QList<INWorkbenchActionPtr> actions;
    INWorkbench *bench = workbench();
    for (const INWorkbenchActionPtr &action :
         { addAction(bench, INWorkbench::kAddClient, "Add Client", "add_client"),
           addAction(bench, INWorkbench::kAddSupplier, "Add Supplier", "add_supplier") })
        if (action)
            actions.append(action);
    // Clients from the address book are clients (the workbench's command asks the sender for the role).
    actions.append(INMakeClientFromAddressBookAction::actionForClient(true, false));
    // `last()` is the address-book action appended just above.
    actions.last()->setTitle(localizedAppString(QStringLiteral("Import from Address Book")));
    actions.last()->setImageNamed(QStringLiteral("add_addressbook"));
    // Two groups: the add actions, then CSV import on its own.
    return { actions, { std::make_shared<INImportClientFromCSVAction>() } };
}

INWorkbenchActionGroups INWorkbenchClientController::emptySelectionActions() const
{
    QList<INWorkbenchActionPtr> actions;
    // With nothing selected, both groups are flattened into one.
    for (const QList<INWorkbenchActionPtr> &group : addActionGroups())
        actions.append(group);
    return { actions };
}

void INWorkbenchClientController::viewDidLoad()
{
    INWorkbenchContentController::viewDidLoad();
    // The add button leads the bar: its menu holds the add commands.
    if (auto *bar = view()->findChild<QHBoxLayout *>(QStringLiteral("barLayout"))) {
        auto *button = new QToolButton(view());
        button->setObjectName(QStringLiteral("addButton"));
        button->setIcon(Icons::icon(QStringLiteral("list-add")));
        button->setToolTip(localizedAppString(QStringLiteral("Add Client")));
        button->setPopupMode(QToolButton::InstantPopup);
        // The menu is parented to the button, so the two live and die together.
        QMenu *menu = WorkbenchActionMenus::menuWithActions(addActionGroups(), workbench(), button);
        button->setMenu(menu);
        bar->insertWidget(0, button);
    }
    // Each row in the colour of the client's payment status, as documents and projects show theirs.
    arrayController()->setColorLabelOf([this](const QVariant &object) { return colorLabelOf(clientOf(object)); });
    // Delete in the list deletes the selected clients (one undo step).
    if (QTableView *table = tableView()) {
        // The delegate paints each row in the colour label the array controller reports.
        table->setItemDelegate(new INColorCodedRowDelegate(table));
        // The name, number, city and payment status read whole (the name as wide as the shown clients'
        // names need); the contact takes what they leave. A list too narrow for them scrolls sideways.
        QHeaderView *header = table->horizontalHeader();
        // Turned off so that the contact column, not the last one, takes the spare width.
        header->setStretchLastSection(false);
        // The city column is sized at 14 average characters.
        const int characters = table->fontMetrics().averageCharWidth();
        ListColumnWidths::keepShownValuesWhole(*table, { kNameColumn });
        // The number column is as wide as the sample string needs.
        header->resizeSection(kNumberColumn, ListColumnWidths::fitting(*table, kNumberColumn, QStringLiteral("K-2026-00001")));
        header->resizeSection(kCityColumn, characters * 14);
        header->resizeSection(kPaymentColumn,
                              ListColumnWidths::fitting(*table, kPaymentColumn,
                                                        INPaymentStatusFormatter().stringForObjectValue(QStringLiteral("partial"))));
        header->setSectionResizeMode(kContactColumn, QHeaderView::Stretch);
        auto *deleteAction = new QAction(localizedAppString(QStringLiteral("Delete")), table);
        deleteAction->setShortcuts(QKeySequence::Delete);
        // WidgetShortcut limits Delete to when the table has focus.
        deleteAction->setShortcutContext(Qt::WidgetShortcut);
        connect(deleteAction, &QAction::triggered, this, &INWorkbenchClientController::remove);
        table->addAction(deleteAction);
    }
}

// One read of the store's statuses: asked on the main thread, read on the reader's, taken on the main thread.
struct INWorkbenchClientController::ColorLabelsReading
{
    QPointer<INWorkbenchClientController> owner; // main thread
    QList<ManagedObjectID> clients; // main thread
    // The clients' ID keys, used to rebuild the IDs in the reader's context.
    QList<qint64> keys;
    // Taken from the first client. All the clients in one reading share this entity.
    const EntityDescription *entity = nullptr;
    // The context's state when asked: a save or a merge since, or a new day, leaves the answer stale.
    quint64 forgotten = 0;
    qint64 saves = 0;
    quint64 merges = 0;
    QDate day;
    // The kept figures' repair page by page waits meanwhile: its commits would interrupt the read.
    std::shared_ptr<void> writesHeld;
    QHash<qint64, QString> statuses; // by key, read there
    // Set by the completion callback; `takeColorLabels` falls back to judging in memory when it is
    // set.
    Error error;

    void read(ManagedObjectContext &store)
    {
        statuses.clear();
        QList<MOClient *> read;
        // The IDs are rebuilt with the reader's store identifier, so the main context's keys name
        // the same rows there.
        const QString identifier = store.persistentStoreCoordinator()->storeIdentifier();
        for (qint64 key : std::as_const(keys)) {
            // Clients the reader cannot find are skipped and get no status.
            if (auto *client = dynamic_cast<MOClient *>(store.objectWithID(ManagedObjectID(entity, identifier, key, false))))
                read.append(client);
        }
        const QHash<const MOClient *, QString> found = MOClient::paymentStatuses(store, read);
        for (auto status = found.cbegin(); status != found.cend(); ++status)
            statuses.insert(status.key()->objectID().key(), status.value());
    }
};

int INWorkbenchClientController::colorLabelOf(MOClient *client)
{
    ManagedObjectContext *context = managedObjectContext();
    // 0 means no label.
    if (!client || !context)
        return 0;
    const QDate today = QDate::currentDate();
    // A new context drops every label and read, bumps the forgotten count so readings in flight
    // for the old context are discarded, and follows the new context's changes.
    if (context != m_colorLabelsContext) {
        // Each change is followed as it comes: an edit saved or undone before the labels are asked again
        // reaches its clients no more then.
        disconnect(m_colorLabelsChanges);
        m_colorLabels.clear();
        m_colorLabelsRead.clear();
        ++m_colorLabelsForgotten;
        m_colorLabelsReach.reset();
        m_colorLabelsContext = context;
        m_colorLabelsChanges = connect(context, &ManagedObjectContext::objectsDidChange, this, [this, context] {
            forgetColorLabelsMoved(*context, QDate::currentDate());
        });
    }
    // Also catches a change counter that moved, or a day that turned, since the last lookup,
    // before any cached label is trusted.
    if (context->changeCounter()->load() != m_colorLabelsChange || today != m_colorLabelsDay)
        forgetColorLabelsMoved(*context, today);
    if (const auto found = m_colorLabels.constFind(client->objectID()); found != m_colorLabels.cend())
        return *found;
    if (m_colorLabelsRead.contains(client->objectID()))
        return 0;
    // The shown clients whose labels are neither kept nor being read, together.
    QList<MOClient *> clients = clientsOnScreen();
    // Visible clients that still need a label are batched with the asked one, so one read covers
    // the whole screen.
    clients.removeIf([this](const MOClient *shown) {
        return m_colorLabels.contains(shown->objectID()) || m_colorLabelsRead.contains(shown->objectID());
    });
    // The asked client is included even when it is off screen.
    if (!clients.contains(client))
        clients.append(client);
    // What the store says of the clients no unsaved change reaches is read there; the others (and all of
    // them where the reach cannot be told) are judged here.
    const std::optional<QSet<qint64>> reached = INKeptBalance::storedClientsReached(*context);
    QList<MOClient *> here;
    QList<MOClient *> there;
    for (MOClient *shown : std::as_const(clients)) {
        const ManagedObjectID &id = shown->objectID();
        // Example: if reached = {5}, a client with key 7 is read there, key 5 is judged here, and
        // a temporary ID is always judged here. Without a shared coordinator or a known reach,
        // every client is judged here.
        const bool stored = context->sharedCoordinator() && reached && !id.isTemporaryID() && !reached->contains(id.key());
        (stored ? there : here).append(shown);
    }
    if (!here.isEmpty())
        judgeColorLabels(*context, here);
    if (!there.isEmpty())
        readColorLabels(*context, there);
    // Read after the statuses: what their fetches registered is no change of the data.
    m_colorLabelsChange = context->changeCounter()->load();
    // For a client sent to the reader, this gives 0 until the reading returns.
    return m_colorLabels.value(client->objectID());
}

void INWorkbenchClientController::readColorLabels(ManagedObjectContext &context, const QList<MOClient *> &clients)
{
    // Shared ownership keeps the reading alive through both callbacks and the hop to the main
    // thread. The held writes are released when the last owner lets go.
    auto reading = std::make_shared<ColorLabelsReading>();
    reading->owner = this;
    // The caller passes a non-empty list.
    reading->entity = clients.first()->objectID().entity();
    for (const MOClient *client : clients) {
        reading->clients.append(client->objectID());
        reading->keys.append(client->objectID().key());
        // Marked as being read, so `colorLabelOf` neither starts a second read nor reports a label
        // yet.
        m_colorLabelsRead.insert(client->objectID());
    }
    // A snapshot of the forgotten count, saves, merges and day, which `takeColorLabels` compares
    // against the state when the answer arrives.
    reading->forgotten = m_colorLabelsForgotten;
    reading->saves = context.persistentStoreCoordinator()->savesCommitted();
    reading->merges = context.mergesTaken();
    reading->day = QDate::currentDate();
    reading->writesHeld = context.persistentStoreCoordinator()->holdBackgroundWrites();
    // The read runs on the reader's context. Completion is posted to the main thread and dropped
    // if the pane is gone.
    m_colorLabelsReader.read(
        context.sharedCoordinator(), [reading](ManagedObjectContext &store) { reading->read(store); },
        [reading](const Error &error) {
            reading->error = error;
            DispatchQueue::main()->async([reading] {
                if (reading->owner)
                    reading->owner->takeColorLabels(reading);
            });
        });
}

void INWorkbenchClientController::judgeColorLabels(ManagedObjectContext &context, const QList<MOClient *> &clients)
{
    // Judged in the main context, so unsaved changes count. A client without a status gets no
    // entry and is asked again on its next paint.
    const QHash<const MOClient *, QString> statuses = MOClient::paymentStatuses(context, clients);
    for (auto status = statuses.cbegin(); status != statuses.cend(); ++status)
        m_colorLabels.insert(status.key()->objectID(), int(ColorLabel::colorLabelForPaymentStatus(status.value())));
}

void INWorkbenchClientController::takeColorLabels(const std::shared_ptr<ColorLabelsReading> &reading)
{
    // The writes are released first, whether the answer is used or not.
    reading->writesHeld.reset();
    // Every label forgotten since: the rows ask again as they are painted.
    if (reading->forgotten == m_colorLabelsForgotten) {
        for (const ManagedObjectID &id : std::as_const(reading->clients))
            m_colorLabelsRead.remove(id);
        ManagedObjectContext *context = managedObjectContext();
        // Current means the same context, with no save committed, no merge taken and no day change
        // since the read.
        const bool current = context && context == m_colorLabelsContext
            && context->persistentStoreCoordinator()->savesCommitted() == reading->saves
            && context->mergesTaken() == reading->merges && QDate::currentDate() == reading->day;
        // On an error, the clients are judged in memory even when the state is no longer current.
        if (!reading->error.isNull() && context) {
            // The store could not be read there: judged here.
            ContextAdditions::logError(reading->error);
            QList<MOClient *> clients;
            for (const ManagedObjectID &id : std::as_const(reading->clients)) {
                // Clients that no longer exist in the context are skipped.
                if (auto *client = dynamic_cast<MOClient *>(context->objectWithID(id)))
                    clients.append(client);
            }
            judgeColorLabels(*context, clients);
        } else if (current) {
            // An edit made meanwhile reaches clients the store knows nothing of yet: those are judged here
            // when next painted.
            const std::optional<QSet<qint64>> reached = INKeptBalance::storedClientsReached(*context);
            for (const ManagedObjectID &id : std::as_const(reading->clients)) {
                // Only clients still outside the edits' reach take the stored status. Those
                // reached meanwhile stay unlabelled and are judged here later. With an unknown
                // reach, nothing is stored.
                if (reached && !reached->contains(id.key()))
                    m_colorLabels.insert(id, int(ColorLabel::colorLabelForPaymentStatus(reading->statuses.value(id.key()))));
            }
        }
    }
    // Painted again: with the labels read, or asking again those a save, a merge or an edit meanwhile moved.
    if (QTableView *table = tableView())
        table->viewport()->update();
}

void INWorkbenchClientController::forgetColorLabelsMoved(ManagedObjectContext &context, const QDate &today)
{
    // A merged save may have changed what the store says of any client, as a new day may have. The
    // window's own edits, undone or saved too, move only the clients they reach, and did so as they were
    // when the labels were read: the other labels stay (reading the screen's statuses again at every
    // edit took about 30 ms).
    const std::optional<QSet<qint64>> reached = INKeptBalance::storedClientsReached(context);
    // Everything is forgotten when the reach cannot be told now or could not be told last time, or
    // when merges or the day changed.
    if (!reached || !m_colorLabelsReach || context.mergesTaken() != m_colorLabelsMerges || today != m_colorLabelsDay) {
        m_colorLabels.clear();
        m_colorLabelsRead.clear();
        ++m_colorLabelsForgotten;
    } else {
        // Otherwise only labels of temporary IDs and of clients reached now or at the last forget
        // are dropped. Example: an undone edit that reached key 9 left 9 in the old reach, so key
        // 9's label goes even though no edit reaches it now. Readings in flight stay;
        // `takeColorLabels` checks the reach again.
        m_colorLabels.removeIf([&](QHash<ManagedObjectID, int>::iterator label) {
            const ManagedObjectID &id = label.key();
            return id.isTemporaryID() || reached->contains(id.key()) || m_colorLabelsReach->contains(id.key());
        });
    }
    // Kept for the next call's comparison.
    m_colorLabelsReach = reached;
    m_colorLabelsMerges = context.mergesTaken();
    m_colorLabelsDay = today;
}

QList<MOClient *> INWorkbenchClientController::clientsOnScreen() const
{
    QList<MOClient *> clients;
    QTableView *table = tableView();
    ArrayController *list = arrayController();
    // `rowAt(0)` is -1 when the table has no rows.
    const int first = table ? table->rowAt(0) : -1;
    if (first < 0)
        return clients;
    int last = table->rowAt(table->viewport()->height() - 1);
    // The last visible row is -1 when the rows end above the viewport's bottom, so the loop runs
    // to the list's last row instead.
    if (last < 0)
        last = int(list->count()) - 1;
    for (int row = first; row <= last; ++row) {
        if (MOClient *client = clientOf(list->objectAt(row)))
            clients.append(client);
    }
    return clients;
}

void INWorkbenchClientController::workbenchWillClose(const Notification &notification)
{
    // Clears the client each send-menu action was given.
    for (QAction *item : m_sendMenu->actions())
        if (const INWorkbenchActionPtr action = WorkbenchActionMenus::actionOfMenuItem(item))
            if (auto *share = dynamic_cast<INPreviewShareAction *>(action.get()))
                share->setObject(nullptr);
    if (m_popover)
        m_popover->close();
    // The base class runs after this pane has let go of its actions and popover.
    INWorkbenchContentController::workbenchWillClose(notification);
}

void INWorkbenchClientController::didShowDetailViewController(INWorkbenchDetailViewController *controller)
{
    Q_UNUSED(controller);
}

bool INWorkbenchClientController::listsOutstanding() const
{
    return m_paymentsController->listsOutstanding();
}

INWorkbenchActionPtr INWorkbenchClientController::workbenchWillPerformAction(INWorkbench &, const INWorkbenchActionPtr &action)
{
    const QVariantList selected = selectedObjects();
    // With several clients selected, the last one is used. With none, the share action gets null
    // and the e-mail gets an empty recipient.
    MOClient *client = selected.isEmpty() ? nullptr : clientOf(selected.last());
    if (auto *share = dynamic_cast<INPreviewShareAction *>(action.get()))
        share->setObject(client);
    if (auto *email = dynamic_cast<INPreviewEmailAction *>(action.get())) {
        const MOClientContact *contact = client ? client->defaultContact() : nullptr;
        // A client with no default contact gets an empty recipient.
        email->setRecipient(contact ? contact->email() : QString());
    }
    return action;
}

// --- Commands ------------------------------------------------------------------------------------------

QList<MOClient *> INWorkbenchClientController::commandClients() const
{
    QList<MOClient *> clients;
    // Only the objects that are clients are kept.
    for (const QVariant &object : selectedObjectsByRecognizingTableRowClick())
        if (MOClient *client = clientOf(object))
            clients.append(client);
    return clients;
}

void INWorkbenchClientController::remove()
{
    QList<ManagedObject *> objects;
    for (MOClient *client : commandClients())
        objects.append(client);
    ManagedObjectContext *context = managedObjectContext();
    if (objects.isEmpty() || !context)
        return;
    // All the deletions form one change, titled in the singular or plural by count.
    const INEntryChange change(*context, objects.size() == 1 ? QStringLiteral("Delete Client") : QStringLiteral("Delete Clients"));
    ContextAdditions::deleteEntities(*context, objects);
}

INPaymentEditViewController *INWorkbenchClientController::addPayment()
{
    const QList<MOClient *> clients = commandClients();
    if (clients.isEmpty() || !tableView())
        return nullptr;
    // With several clients, the payment goes to the last one.
    MOClient *client = clients.last();
    // Only one payment popover is open at a time.
    if (m_popover)
        m_popover->close();
    QTableView *table = tableView();
    auto *popover = new VQPopover(table->window());
    popover->setBehavior(VQPopover::Behavior::SemiTransient);
    auto *form = new INPaymentEditViewController(popover);
    form->prepareContentForNewPaymentWithClient(client);
    // Saving or cancelling closes the popover; the callback given to `showRelativeToRect` then
    // deletes it.
    form->didSavePayment = [popover](MOPayment *) { popover->performClose(); };
    form->didCancel = [popover] { popover->performClose(); };
    popover->setContentWidget(form->view());
    // Row -1 means the client is not in the arranged list, and the popover anchors to the whole
    // viewport instead.
    const int row = int(arrayController()->indexOfObject(KeyValue::fromObject(client)));
    QRect rect = table->viewport()->rect();
    if (row >= 0) {
        table->scrollTo(arrayController()->index(row, 0));
        rect = QRect(0, table->rowViewportPosition(row), table->viewport()->width(), table->rowHeight(row));
    }
    m_popover = popover;
    popover->showRelativeToRect(rect, table->viewport(), VQPopover::Edge::MaxY, [popover] { popover->deleteLater(); });
    return form;
}

void INWorkbenchClientController::showEntries()
{
    const QList<MOClient *> clients = commandClients();
    if (clients.isEmpty() || !workbenchViewController())
        return;
    MOClient *client = clients.last();
    // One entries controller is made on first use and reused. Each call points its title,
    // represented object and predicate at the current client.
    if (!m_entriesController) {
        m_entriesController = new INWorkbenchEntryController(workbench(), this);
        m_entriesController->setControllerKey(QString::fromLatin1(INWorkbench::kEntryControllerKey));
        m_entriesController->awakeFromInit();
    }
    m_entriesController->setTitle(client->primaryName());
    m_entriesController->setRepresentedObject(KeyValue::fromObject(client));
    m_entriesController->setContentPredicate(Predicate::parse(QStringLiteral("client == %@"), { KeyValue::fromObject(client) }));
    workbenchViewController()->pushContentController(m_entriesController);
}

void INWorkbenchClientController::printAccountStatement()
{
    const QList<MOClient *> clients = commandClients();
    if (clients.isEmpty() || !workbench())
        return;
    // The shared action is reconfigured on every call, with all the command clients and the
    // payments pane's outstanding setting.
    m_printAccountStatementAction->setClients(clients);
    m_printAccountStatementAction->setListsOutstanding(listsOutstanding());
    workbench()->performAction(m_printAccountStatementAction);
}

QMenu *INWorkbenchClientController::contextMenuForRow(int row)
{
    Q_UNUSED(row);
    const QList<MOClient *> clients = commandClients();
    if (clients.isEmpty())
        return nullptr;
    // The previous menu is deleted before a new one is built.
    delete m_contextMenu;
    m_contextMenu = new QMenu(view());
    // "Show Documents" appears only when exactly one client is selected.
    if (clients.size() == 1)
        m_contextMenu->addAction(Icons::icon(QStringLiteral("document-open")), localizedAppString(QStringLiteral("Show Documents")),
                                 this, &INWorkbenchClientController::showEntries);
    // The form that `addPayment` returns is not needed here.
    m_contextMenu->addAction(localizedAppString(QStringLiteral("Record Payment...")), this, [this] { addPayment(); });
    m_contextMenu->addAction(Icons::icon(QStringLiteral("document-print")),
                             localizedAppString(QStringLiteral("Print Account Statement...")), this,
                             &INWorkbenchClientController::printAccountStatement);
    m_contextMenu->addSeparator();
    m_contextMenu->addAction(Icons::icon(QStringLiteral("edit-delete")), localizedAppString(QStringLiteral("Delete")),
                             this, &INWorkbenchClientController::remove);
    return m_contextMenu;
}
