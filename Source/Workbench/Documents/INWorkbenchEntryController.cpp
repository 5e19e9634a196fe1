/*
 * Drives the documents pane of the workbench. It lists documents with their columns, search and
 * sort keys, and filter groups; shows the selected document in detail views that depend on its
 * kind; and keeps a sum bar under the list. Row changes and store edits restart a zero-delay
 * single-shot timer, whose updateTotals asks the store to add up the list's own filter; showTotals
 * fills the bar once the figures arrive. Commands such as duplicate, link, print, delete and
 * payments act on commandEntries, and many of them act only on its last entry. Related documents
 * are shown by pushing a nested controller of this same class, filtered to the links of one
 * document.
 */
#include "Workbench/Documents/INWorkbenchEntryController.h"

#include "Model/Derived/INKeptAmounts.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOLineItem.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Predicates/CompoundPredicate.h"
#include "ViewsAndControls/Commands/CommandRouter.h"
#include "ViewsAndControls/Commands/StandardCommands.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Formatters/INPaymentStatusFormatter.h"
#include "ViewsAndControls/Formatters/INPriceFormatter.h"
#include "Workbench/Content/ClientNameSearch.h"
#include "Workbench/Content/INContentControllerRegistry.h"
#include "Workbench/Content/INMouseOverTableCellView.h"
#include "Workbench/Content/ListColumnWidths.h"
#include "Workbench/Actions/INWorkbenchAction.h"
#include "Workbench/Application/INApplicationServices.h"
#include "Workbench/Documents/INEntryChange.h"
#include "Workbench/Documents/INEntryCustomViewController.h"
#include "Workbench/Documents/INEntryGeneralViewController.h"
#include "Workbench/Documents/INEntryLineItemsViewController.h"
#include "Workbench/Documents/INEntryListCommands.h"
#include "Workbench/Documents/INEntryNotesViewController.h"
#include "Workbench/Documents/INMakeDocumentAction.h"
#include "Workbench/Documents/INPaymentsPopoverViewController.h"
#include "Workbench/Documents/INPrintEntriesAction.h"
#include "Workbench/Sending/INEntrySendController.h"
#include "Workbench/Sending/INPreviewDetailViewController.h"
#include "Workbench/Sending/INPreviewViewControllerEntryDelegate.h"
#include "Workbench/Sending/INUnlockEntryAction.h"
#include "Workbench/SmartCollections/UnreadableSearchNotice.h"
#include "Workbench/View/INWorkbenchDetailViewController.h"
#include "Workbench/View/INWorkbenchViewController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include "Additions/ContextAdditions.h"

#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMainWindow>
#include <QMenu>
#include <QTableView>
#include <QToolButton>

#include <algorithm>

namespace {

// Answers null for a value that holds no object or holds an object that is no MOEntry, so callers
// can pass any row or represented object.
MOEntry *entryOf(const QVariant &object)
{
    return dynamic_cast<MOEntry *>(KeyValue::object(object));
}

// Fills `menu` with one entry per object, titled by `title`, calling `command` with the object.
template<class T>
void populateMenu(QMenu *menu, const QList<T *> &objects, const std::function<QString(const T *)> &title,
                  const std::function<void(T *)> &command)
{
    // Clearing drops the actions of an earlier fill. Each new action is owned by the menu and
    // calls `command` with its own object when triggered.
    menu->clear();
    for (T *object : objects) {
        QAction *item = menu->addAction(title(object));
        // The menu is the connection's context, so the connection ends when the menu is deleted.
        QObject::connect(item, &QAction::triggered, menu, [command, object] { command(object); });
    }
}

// What a change moves of the listed documents' amounts: whether any may have moved (a document or a line
// inserted, changed or deleted, or an input of every document's amounts such as a tax rate), whether every
// document's did, and the documents of the lines changed. A document whose line changed is no changed row
// of the list, yet its total moved.
struct MovedAmounts
{
    bool any = false;
    bool everyDocument = false;
    // Holds each document once, in the order its first inserted or updated line appears; deleted
    // lines add nothing here.
    QList<ManagedObject *> documentsOfLines;
};

// Scans inserted, updated and deleted objects by entity name: any Entry or LineItem sets `any`,
// and an inserted or updated line also adds its document, deduplicated through `seen`. Example:
// two updated lines of document A and one inserted line of document B give any = true and
// documentsOfLines = [A, B].
MovedAmounts movedAmounts(const ObjectsChange &change)
{
    MovedAmounts moved;
    QSet<const ManagedObject *> seen;
    for (const QList<ManagedObject *> *objects : { &change.inserted, &change.updated, &change.deleted }) {
        for (const ManagedObject *object : *objects) {
            const QString &entity = object->entity().name();
            if (entity == QLatin1String("Entry")) {
                moved.any = true;
            } else if (entity == QLatin1String("LineItem")) {
                moved.any = true;
                // A line deleted changed its document's lines: that document is a changed row already.
                const auto *line = objects != &change.deleted ? dynamic_cast<const MOLineItem *>(object) : nullptr;
                if (MOEntry *document = line ? line->entry() : nullptr; document && !seen.contains(document)) {
                    seen.insert(document);
                    moved.documentsOfLines.append(document);
                }
            }
        }
    }
    // Only updated objects are checked key by key with INKeptAmounts; a single key that touches
    // every document sets both flags.
    for (const ManagedObject *object : change.updated) {
        // changedKeys is keyed by non-const pointers, hence the cast. An object with no recorded
        // keys yields an empty list and is skipped.
        for (const QString &key : change.changedKeys.value(const_cast<ManagedObject *>(object))) {
            if (INKeptAmounts::changeTouchesEveryDocument(*object, key))
                moved.any = moved.everyDocument = true;
        }
    }
    return moved;
}

} // namespace

// Creates the detail controllers the pane switches between and the send controller bound to the
// current selection. It also creates one make-document action that every creating command shares,
// so a preset survives from preparation to performAction.
INWorkbenchEntryController::INWorkbenchEntryController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchContentController(workbench, parent)
    , m_linesController(new INEntryLineItemsViewController(workbench, this))
    , m_previewController(new INPreviewDetailViewController(
          workbench, std::make_unique<INPreviewViewControllerEntryDelegate>(), this))
    , m_sendController(new INEntrySendController(SendingServices::ofWorkbench(*workbench), this))
    , m_editController(new INEntryGeneralViewController(workbench, this))
    , m_makeDocumentAction(std::make_shared<INMakeDocumentAction>())
{
    setTitle(localizedAppString(QStringLiteral("Documents")));
    setEmptySelectionTitle(localizedAppString(QStringLiteral("New Document")));
    // The notice is parented to this controller. viewDidLoad looks it up as a direct child and
    // uses it without a null check, so it must be created here.
    new UnreadableSearchNotice(this, localizedAppString(QStringLiteral("The search of this smart folder cannot be read, so "
                                                                       "it lists no documents. Edit its search to list "
                                                                       "them again.")));
    // The full set is kept so that updateDetailViewControllersWithRepresentedObject can drop the
    // lines and general views for an attachment and bring them back for other documents.
    m_allDetailViewControllers = { m_linesController, m_previewController, m_editController,
                                   new INEntryCustomViewController(workbench, this),
                                   new INEntryNotesViewController(workbench, this) };
    setDetailViewControllers(m_allDetailViewControllers);
    m_sendController->setWorkbench(workbench);
    // This is evaluated whenever the send controller asks for it, so it sends whatever is selected
    // at that moment. Selected objects that are no documents are left out.
    m_sendController->setSelectedEntries([this] {
        QList<MOEntry *> entries;
        for (const QVariant &object : selectedObjects()) {
            if (auto *entry = dynamic_cast<MOEntry *>(KeyValue::object(object)))
                entries.append(entry);
        }
        return entries;
    });
    // The preview's send button opens the same menu as the list's detail views, so both send the
    // same selection.
    m_previewController->setSendMenu(m_sendController->sendMenu());
    // A row shows its number, type, client, subject, status and total, which its kept figures answer (the
    // sums come from the store): the list reads those columns of its rows, not the documents' texts. The
    // selected document's details read the rest of its row.
    arrayController()->setReadsShownPropertiesOnly(true);
    // Zero interval with single shot lets several changes in one event-loop pass, such as a row
    // change and a store edit, share one updateTotals. Restarting a running timer only postpones
    // it.
    m_totalsTimer.setSingleShot(true);
    m_totalsTimer.setInterval(0);
    connect(&m_totalsTimer, &QTimer::timeout, this, &INWorkbenchEntryController::updateTotals);
}

INWorkbenchEntryController::~INWorkbenchEntryController() = default;

void INWorkbenchEntryController::registerController()
{
    // Lets the registry create this class under the workbench's entry-controller key.
    INContentControllerRegistry::registerController<INWorkbenchEntryController>(
        QString::fromLatin1(INWorkbench::kEntryControllerKey));
}

void INWorkbenchEntryController::unlockSelection()
{
    // Only the last selected row is considered, and it is unlocked only if it is a locked document
    // and the workbench still exists.
    const QVariantList selected = selectedObjectsByRecognizingTableRowClick();
    auto *entry = selected.isEmpty() ? nullptr : dynamic_cast<MOEntry *>(KeyValue::object(selected.last()));
    if (entry && entry->isLocked() && workbench())
        workbench()->performAction(INUnlockEntryAction::unlockActionForEntry(entry, SendingServices::ofWorkbench(*workbench())));
}

QList<ArrangedColumn> INWorkbenchEntryController::columns() const
{
    // The total is right-aligned and formatted by a price formatter built without arguments.
    ArrangedColumn gross(QStringLiteral("gross"), QStringLiteral("gross"), QStringLiteral("Total"),
                         std::make_shared<INPriceFormatter>());
    gross.alignment = Qt::AlignRight | Qt::AlignVCenter;
    // Each column gives a key path, a sort key and a title. Only payment status and total carry
    // their own formatters.
    return { { QStringLiteral("nr"), QStringLiteral("nr"), QStringLiteral("Number") },
             { QStringLiteral("entryType.label"), QStringLiteral("entryType.label"), QStringLiteral("Type") },
             { QStringLiteral("client.primaryName"), QStringLiteral("client.primaryName"), QStringLiteral("Client") },
             { QStringLiteral("subject"), QStringLiteral("subject"), QStringLiteral("Subject") },
             { QStringLiteral("paymentStatus"), QStringLiteral("paymentStatus"), QStringLiteral("Payment"),
               std::make_shared<INPaymentStatusFormatter>() },
             gross };
}

QStringList INWorkbenchEntryController::searchKeyPaths() const
{
    // Search matches number and subject, plus whatever key paths the client-name search supplies.
    return QStringList { QStringLiteral("nr"), QStringLiteral("subject") } + ClientNameSearch::keyPaths();
}

QStringList INWorkbenchEntryController::availableSortDescriptorKeyPaths() const
{
    return { QStringLiteral("sentDate"), QStringLiteral("entryDate"), QStringLiteral("nr"),
             QStringLiteral("entryType.label"), QStringLiteral("gross") };
}

// Builds the groups of the list's filter menu, each a list of named predicates parsed from
// formats. The groups are: relations to the shown document, estimate status (only when wanted and
// the store has an Estimate type), payment status, and entry-date ranges relative to now.
INWorkbenchContentController::FilterGroups INWorkbenchEntryController::filterGroups(bool listsEstimate,
                                                                                    ManagedObjectContext &context,
                                                                                    MOEntry *shownEntry)
{
    // Each %@ placeholder takes the next argument in order. Formats without placeholders use the
    // empty default.
    const auto filter = [](const char *title, const char *format, const QVariantList &arguments = {}) {
        return FilterPredicate { QString::fromLatin1(title), Predicate::parse(QString::fromLatin1(format), arguments) };
    };
    FilterGroups groups;
    if (shownEntry) {
        const QVariantList entry { KeyValue::fromObject(shownEntry) };
        // Both relation filters exclude attachable types and treat a nil isAttachable as not
        // attachable. Attachments get a filter of their own.
        groups.append({ filter("Source Documents",
                               "%@ in destinationEntries and (entryType.isAttachable == nil or entryType.isAttachable == NO)", entry),
                        filter("Created Documents",
                               "%@ in sourceEntries and (entryType.isAttachable == nil or entryType.isAttachable == NO)", entry),
                        filter("Attachments", "entryType.isAttachable == YES") });
    }
    // The estimate groups need both an estimate in the list and an Estimate type in the context.
    // Status 0, 1 and 2 are offered as pending, accepted and declined.
    if (MOEntryType *estimate = MOEntryType::entryTypeForTypeName(QStringLiteral("Estimate"), context);
        listsEstimate && estimate) {
        const QVariantList type { KeyValue::fromObject(estimate) };
        groups.append({ filter("Pending", "status == 0 and entryType == %@", type),
                        filter("Accepted", "status == 1 and entryType == %@", type),
                        filter("Declined", "status == 2 and entryType == %@", type) });
    }
    // Pending payment covers overdue, open and partial, while each like test matches a single
    // status.
    groups.append({ filter("Pending", "paymentStatus in {'overdue', 'open', 'partial'}"),
                    filter("Overdue", "paymentStatus like 'overdue'"), filter("Paid", "paymentStatus like 'paid'") });
    // Each range is computed from now() when the predicate is evaluated, so "Today" follows the
    // clock rather than the moment the menu was built.
    groups.append({ filter("Today", "entryDate between FUNCTION(now(),'rangeForCurrentDay')"),
                    filter("Yesterday", "entryDate between FUNCTION(now(),'rangeForPreviousDay')"),
                    filter("This month", "entryDate between FUNCTION(now(),'rangeForCurrentMonth')"),
                    filter("Previous month", "entryDate between FUNCTION(now(),'rangeForPreviousMonth')"),
                    filter("This year", "entryDate between FUNCTION(now(),'rangeForCurrentYear')"),
                    filter("Previous year", "entryDate between FUNCTION(now(),'rangeForPreviousYear')") });
    return groups;
}

void INWorkbenchEntryController::arrangedObjectsDidChange()
{
    // Each change of the listed rows recounts whether estimates are listed and schedules new sums
    // through the timer.
    refreshAvailableFilterPredicates();
    m_totalsTimer.start();
}

// --- Sum bar -----------------------------------------------------------------------------------------

void INWorkbenchEntryController::viewDidLoad()
{
    // The base view must exist first. The sum bar, the store listener and the first sums are then
    // added below the list.
    INWorkbenchContentController::viewDidLoad();
    setUpListTable();
    // Relies on the notice created in the constructor being a direct child; placing it here keeps
    // it above the list.
    findChild<UnreadableSearchNotice *>(QString(), Qt::FindDirectChildrenOnly)->placeAboveList();
    auto *bar = new QWidget(view());
    bar->setObjectName(QStringLiteral("totalsBar"));
    auto *layout = new QHBoxLayout(bar);
    layout->setContentsMargins(4, 0, 4, 0);
    m_currencyPopUp = new QComboBox(bar);
    m_currencyPopUp->setObjectName(QStringLiteral("currencyPopUpButton"));
    // The pop-up holds the currency codes the calculator found, and the label shows the sums of
    // the chosen one.
    m_currencyPopUp->setToolTip(localizedAppString(QStringLiteral("The currency whose documents are added up")));
    m_totalsLabel = new QLabel(bar);
    m_totalsLabel->setObjectName(QStringLiteral("totalsLabel"));
    m_totalsLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_totalsLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_totalsLabel, 1);
    layout->addWidget(m_currencyPopUp);
    view()->layout()->addWidget(bar);
    // Tab leaves the list for the bar below it, as the eye goes.
    if (QTableView *table = tableView())
        QWidget::setTabOrder(table, m_currencyPopUp);
    // Choosing a currency only reshows figures already added up; no new store query starts.
    connect(m_currencyPopUp, &QComboBox::activated, this, [this](int index) {
        m_totals.setSelectedCode(m_currencyPopUp->itemText(index));
        showTotals();
    });
    // An edit of a listed document's lines changes no row of the list, yet its amount: the sums and its
    // row's total follow.
    if (ManagedObjectContext *context = managedObjectContext()) {
        // The connection is stored so workbenchWillClose can cut it before the pane goes away.
        m_contextChanges = connect(context, &ManagedObjectContext::objectsDidChange, this, [this](const ObjectsChange &change) {
            const MovedAmounts moved = movedAmounts(change);
            // Changes that touch no document, no line and no input of every document leave the
            // sums and rows alone.
            if (!moved.any)
                return;
            m_totalsTimer.start();
            // A key that touches every document repaints every row. Otherwise only the rows of
            // documents whose lines were inserted or updated are repainted, since those rows saw
            // no change of their own.
            if (moved.everyDocument)
                arrayController()->redrawAllRows();
            else
                arrayController()->redrawRowsOf(moved.documentsOfLines);
        });
    }
    // Shows sums at once instead of waiting for the first row change.
    updateTotals();
    if (QTableView *table = tableView()) {
        // Edit ▸ Delete reaches the pane while its list has the focus, and so does the Delete key (the
        // menu's shortcut): no other control of the window claims that key then.
        CommandRouter::setViewResponder(table, this);
    }
}

const INEntriesTotalsCalculator &INWorkbenchEntryController::totalsCalculator()
{
    // A pending timer is run at once, so the figures answered reflect the list as it is now rather
    // than before the last change.
    if (m_totalsTimer.isActive()) {
        m_totalsTimer.stop();
        updateTotals();
    }
    // waitForFigures is called before the calculator is answered, so callers read figures from the
    // adding-up just started.
    m_totals.waitForFigures();
    return m_totals;
}

void INWorkbenchEntryController::updateTotals()
{
    // Added up by the store over the list's own filter: a long list is never read whole for its sums.
    // Until the new sums are in, those shown are greyed: they are no longer the list's.
    ManagedObjectContext *context = arrayController()->isFetching() ? managedObjectContext() : nullptr;
    const MOCurrency *defaultCurrency = context ? MOCurrency::defaultLocale(*context) : nullptr;
    // Greyed until showTotals runs with the adding-up finished, since the shown figures are no
    // longer the list's.
    if (m_totalsLabel)
        m_totalsLabel->setEnabled(false);
    // The sums cover the entity and the list's current predicate. showTotals is called back when
    // they are in; workbenchWillClose cancels this so the callback cannot reach a closed pane.
    m_totals.startAddingUp(context, FetchRequest(entityName(), predicate()),
                           defaultCurrency ? defaultCurrency->code() : QString(), [this] { showTotals(); });
}

void INWorkbenchEntryController::showTotals()
{
    // Before viewDidLoad has built the bar there is nothing to fill.
    if (!m_currencyPopUp)
        return;
    m_totalsLabel->setEnabled(!m_totals.isAddingUp());
    // The pop-up is rebuilt from the calculator's codes each time. A selected code missing from
    // them gives index -1, meaning no current item. The pop-up is hidden for zero or one currency.
    m_currencyPopUp->clear();
    m_currencyPopUp->addItems(m_totals.codes());
    m_currencyPopUp->setCurrentIndex(int(m_totals.codes().indexOf(m_totals.selectedCode())));
    m_currencyPopUp->setVisible(m_totals.codes().size() > 1);
    // Amounts are written in the selected currency, so the net and gross follow the pop-up.
    const INPriceFormatter formatter({}, m_totals.selectedCode());
    const auto amount = [&formatter](const Decimal &value) {
        return formatter.stringForObjectValue(QVariant::fromValue(value));
    };
    // No codes leave the label empty. Otherwise the singular wording is used only for exactly one
    // document, so zero reads "0 documents". Example: 3 documents give "3 documents   Net …
    // Total …" with both amounts in the selected currency.
    m_totalsLabel->setText(m_totals.codes().isEmpty()
                               ? QString()
                               : localizedAppString(m_totals.count() == 1
                                                        ? QStringLiteral("%1 document   Net %2   Total %3")
                                                        : QStringLiteral("%1 documents   Net %2   Total %3"))
                                     .arg(QLocale().toString(m_totals.count()))
                                     .arg(amount(m_totals.net()), amount(m_totals.gross())));
}

void INWorkbenchEntryController::refreshAvailableFilterPredicates()
{
    // Without a context the filter groups are left as they were.
    ManagedObjectContext *context = managedObjectContext();
    if (!context)
        return;
    // Counted in the store with the list's own filter, so a long list is never read whole for it.
    QList<PredicatePtr> conditions { Predicate::parse(QStringLiteral("entryType.typeName == 'Estimate'")) };
    // The list's predicate goes first in the AND. Without one, any estimate in the store counts.
    if (PredicatePtr listed = predicate())
        conditions.prepend(listed);
    const bool listsEstimate
        = context->countForFetchRequest(FetchRequest(entityName(), CompoundPredicate::andPredicate(conditions))) > 0;
    // The relation groups appear only when the represented object is a document, as in the
    // related-documents list pushEntry shows.
    setAvailableFilterPredicates(filterGroups(listsEstimate, *context, entryOf(representedObject())));
}

// --- Detail views and actions -------------------------------------------------------------------------

void INWorkbenchEntryController::updateDetailViewControllersWithRepresentedObject(const QVariant &object)
{
    // An attachment has no lines and no head of its own to edit.
    const MOEntry *entry = entryOf(object);
    // A document without a type counts as no attachment and keeps every detail view.
    const bool attachment = entry && entry->entryType() && entry->entryType()->isAttachable();
    QList<INWorkbenchDetailViewController *> shown;
    for (INWorkbenchDetailViewController *controller : std::as_const(m_allDetailViewControllers))
        if (!attachment || (controller != m_linesController && controller != m_editController))
            shown.append(controller);
    // The set is replaced only when it really differs, so moving between two documents of the same
    // kind leaves it alone.
    if (shown != detailViewControllers())
        setDetailViewControllers(shown);
    INWorkbenchContentController::updateDetailViewControllersWithRepresentedObject(object);
}

void INWorkbenchEntryController::didShowDetailViewController(INWorkbenchDetailViewController *controller)
{
    // Every detail view with a send button ("sendButton") sends through the pane's send menu.
    auto *button = controller ? controller->view()->findChild<QToolButton *>(QStringLiteral("sendButton")) : nullptr;
    // A button that already has a menu was set up earlier or by its own view and is left
    // unchanged, which makes repeated showings harmless.
    if (!button || button->menu())
        return;
    button->setMenu(m_sendController->sendMenu());
    button->setPopupMode(QToolButton::InstantPopup);
    // A button's own icon is kept; the theme's send icon is used only when it has none.
    if (button->icon().isNull())
        button->setIcon(QIcon::fromTheme(QStringLiteral("mail-send")));
    button->show();
}

void INWorkbenchEntryController::runMakeDocumentAction(MOEntryType *type, const QList<MOEntry *> &sources)
{
    // Without a workbench there is nothing to perform the action on, and the preset is left
    // untouched.
    if (!workbench())
        return;
    // Either the type or the sources may be empty; the preset built from them is what the shared
    // action performs.
    INEntryListCommands::prepareAddWithReference(*m_makeDocumentAction, sources, type);
    workbench()->performAction(m_makeDocumentAction);
}

void INWorkbenchEntryController::workbenchWillClose(const Notification &notification)
{
    // The preset, the store listener, a pending timer and any adding-up in progress are all
    // stopped before the base class closes, so no callback reaches a closed pane.
    m_makeDocumentAction->clearPreset();
    disconnect(m_contextChanges);
    m_totalsTimer.stop();
    m_totals.cancel();
    INWorkbenchContentController::workbenchWillClose(notification);
}

INWorkbenchActionPtr INWorkbenchEntryController::actionForNewDocumentOfEntryType(MOEntryType *type) const
{
    // A QPointer lets the action do nothing once the controller is gone. The const_cast exists
    // only to build it from a const method.
    QPointer<INWorkbenchEntryController> self(const_cast<INWorkbenchEntryController *>(this));
    // The type argument only titles the action. When run, the block reads the type from the
    // represented object again.
    INWorkbenchActionPtr action = INWorkbenchAction::actionWithBlock([self](INWorkbench &) {
        if (self)
            self->runMakeDocumentAction(dynamic_cast<MOEntryType *>(KeyValue::object(self->representedObject())), {});
    });
    action->setTitle(localizedAppString(QStringLiteral("Add %1")).arg(type ? type->label() : QString()));
    action->setImageNamed(QStringLiteral("add_document"));
    return action;
}

INWorkbenchActionPtr INWorkbenchEntryController::actionForNewDocumentFromSelection() const
{
    QPointer<INWorkbenchEntryController> self(const_cast<INWorkbenchEntryController *>(this));
    // The sources are read from commandEntries when the action runs, not when it is made.
    INWorkbenchActionPtr action = INWorkbenchAction::actionWithBlock([self](INWorkbench &) {
        if (self)
            self->runMakeDocumentAction(nullptr, self->commandEntries());
    });
    action->setTitle(localizedAppString(QStringLiteral("Process as...")));
    action->setImageNamed(QStringLiteral("add_document"));
    return action;
}

INWorkbenchActionGroups INWorkbenchEntryController::emptySelectionActions() const
{
    // With a type chosen in the sidebar, the only action adds a document of that type.
    if (auto *type = dynamic_cast<MOEntryType *>(KeyValue::object(representedObject())))
        return { { actionForNewDocumentOfEntryType(type) } };
    QPointer<INWorkbenchEntryController> self(const_cast<INWorkbenchEntryController *>(this));
    // Otherwise there is one action. It processes the shown document (in a related-documents list)
    // or, with none shown, starts a new document. Its title is chosen now, while the shown
    // document is read again when it runs.
    INWorkbenchActionPtr action = INWorkbenchAction::actionWithBlock([self](INWorkbench &) {
        if (!self)
            return;
        MOEntry *shown = entryOf(self->representedObject());
        self->runMakeDocumentAction(nullptr, shown ? QList<MOEntry *> { shown } : QList<MOEntry *> {});
    });
    action->setImageNamed(QStringLiteral("add_document"));
    if (const MOEntry *shown = entryOf(representedObject())) {
        const MOEntryType *type = shown->entryType();
        action->setTitle(localizedAppString(QStringLiteral("Process %1 as...")).arg(type ? type->label() : QString()));
    } else {
        action->setTitle(localizedAppString(QStringLiteral("New Document")));
    }
    return { { action } };
}

INWorkbenchActionGroups INWorkbenchEntryController::multipleSelectionActions() const
{
    QList<INWorkbenchActionPtr> actions;
    // Offers adding a document of the sidebar's type, processing the selection when references are
    // allowed, and printing, which is always offered.
    if (auto *type = dynamic_cast<MOEntryType *>(KeyValue::object(representedObject())))
        actions.append(actionForNewDocumentOfEntryType(type));
    QList<MOEntry *> selection;
    for (const QVariant &object : selectedObjects())
        if (MOEntry *entry = entryOf(object))
            selection.append(entry);
    if (INEntryListCommands::canAddReference(selection))
        actions.append(actionForNewDocumentFromSelection());
    QPointer<INWorkbenchEntryController> self(const_cast<INWorkbenchEntryController *>(this));
    INWorkbenchActionPtr print = INWorkbenchAction::actionWithBlock([self](INWorkbench &) {
        if (self)
            self->printSelection();
    });
    print->setTitle(localizedAppString(QStringLiteral("Print")));
    print->setImageNamed(QStringLiteral("print-24"));
    actions.append(print);
    return { actions };
}

QString INWorkbenchEntryController::multipleSelectionTitle() const
{
    // Example: 1234 selected rows give "Documents (1,234)" in an English locale, since the count
    // is formatted by the current locale.
    return QStringLiteral("%1 (%2)").arg(localizedAppString(QStringLiteral("Documents")),
                                         QLocale().toString(selectedObjects().size()));
}

// --- Commands ----------------------------------------------------------------------------------------

QList<MOEntry *> INWorkbenchEntryController::commandEntries() const
{
    // Objects that are no documents are dropped; the rest keep the order in which they are
    // returned.
    QList<MOEntry *> entries;
    for (const QVariant &object : selectedObjectsByRecognizingTableRowClick())
        if (MOEntry *entry = entryOf(object))
            entries.append(entry);
    return entries;
}

void INWorkbenchEntryController::duplicateSelection()
{
    // Only the last entry is duplicated. A copy that duplicate returns is selected directly;
    // otherwise the shared action that duplicate received is performed instead.
    const QList<MOEntry *> entries = commandEntries();
    if (entries.isEmpty() || !workbench())
        return;
    if (MOEntry *copy = INEntryListCommands::duplicate(entries.last(), *m_makeDocumentAction)) {
        selectObject(KeyValue::fromObject(copy));
        return;
    }
    workbench()->performAction(m_makeDocumentAction);
}

void INWorkbenchEntryController::addEntryWithReference(MOEntryType *type)
{
    const QList<MOEntry *> entries = commandEntries();
    // Needs a type as well as a selection, unlike processing the selection from the action bar.
    if (entries.isEmpty() || !type || !workbench())
        return;
    INEntryListCommands::prepareAddWithReference(*m_makeDocumentAction, entries, type);
    workbench()->performAction(m_makeDocumentAction);
}

void INWorkbenchEntryController::addAttachment(MOEntryType *type)
{
    // The attachment goes to the last entry. When one is made, it is shown selected in that
    // entry's related-documents list.
    const QList<MOEntry *> entries = commandEntries();
    if (entries.isEmpty())
        return;
    MOEntry *entry = entries.last();
    if (MOEntry *attachment = INEntryListCommands::addAttachment(entry, type))
        pushEntry(entry, attachment);
}

void INWorkbenchEntryController::unlinkFromEntry(MOEntry *other)
{
    // Both linking commands act on the last entry only.
    const QList<MOEntry *> entries = commandEntries();
    if (!entries.isEmpty())
        INEntryListCommands::unlink(entries.last(), other);
}

void INWorkbenchEntryController::linkWithEntry(MOEntry *other)
{
    const QList<MOEntry *> entries = commandEntries();
    if (!entries.isEmpty())
        INEntryListCommands::link(entries.last(), other);
}

void INWorkbenchEntryController::printSelection()
{
    // In list order, whatever order the user selected them in.
    QList<MOEntry *> entries;
    const QVariantList listed = arrayController()->arrangedObjects();
    const QList<MOEntry *> chosen = commandEntries();
    // Walking the arranged rows and keeping chosen ones makes the order follow the list. Example:
    // rows A, B, C with C then A chosen print A, then C. A chosen document that is not among the
    // arranged rows is dropped.
    for (const QVariant &object : listed)
        if (MOEntry *entry = entryOf(object); entry && chosen.contains(entry))
            entries.append(entry);
    if (entries.isEmpty() || !workbench())
        return;
    // The action is a temporary that is performed once with no didEnd listener.
    INPrintEntriesAction(SendingServices::ofWorkbench(*workbench())).perform(entries, workbench()->window());
}

void INWorkbenchEntryController::deleteSelection()
{
    const QList<MOEntry *> entries = commandEntries();
    ManagedObjectContext *context = managedObjectContext();
    if (entries.isEmpty() || !context)
        return;
    // The entry pointers are widened to ManagedObject for the generic delete.
    QList<ManagedObject *> objects(entries.cbegin(), entries.cend());
    // The change object lives across the deletion and is named for one or several documents by
    // count.
    const INEntryChange change(*context, objects.size() > 1 ? QStringLiteral("Delete Documents")
                                                             : QStringLiteral("Delete Document"));
    ContextAdditions::deleteEntities(*context, objects);
}

bool INWorkbenchEntryController::hasRelatedEntries(const MOEntry *entry)
{
    // A document is related when it has any source or any destination document; null has none.
    return entry && (!entry->sourceEntries().isEmpty() || !entry->destinationEntries().isEmpty());
}

void INWorkbenchEntryController::showEntries(int row)
{
    // A row out of range does nothing, and neither does a row whose document has no links.
    if (row < 0 || row >= arrayController()->count())
        return;
    if (MOEntry *entry = entryOf(arrayController()->objectAt(row)); hasRelatedEntries(entry))
        pushEntry(entry);
}

bool INWorkbenchEntryController::respondsToCommand(const QString &command) const
{
    // Only Delete is claimed here. validateCommand enables every command it is asked about
    // whenever the selection holds a document.
    return command == StandardCommands::kDelete;
}

bool INWorkbenchEntryController::validateCommand(const QString &, QAction *)
{
    return !commandEntries().isEmpty();
}

void INWorkbenchEntryController::performCommand(const QString &command, QAction *)
{
    if (command == StandardCommands::kDelete)
        deleteSelection();
}

// Reuses one nested controller of this class and key, created on first use. Each push retitles it,
// makes the entry its represented object and filters it to documents linked either way, then
// pushes it and selects `object` if given. Example: a document with type label "Invoice" and
// number 1042 gives "Invoice - 1042"; an empty number gives "Invoice - Draft".
void INWorkbenchEntryController::pushEntry(MOEntry *entry, MOEntry *object)
{
    if (!entry || !workbenchViewController())
        return;
    if (!m_entriesController) {
        m_entriesController = new INWorkbenchEntryController(workbench(), this);
        m_entriesController->setControllerKey(controllerKey());
        m_entriesController->awakeFromInit();
    }
    const MOEntryType *type = entry->entryType();
    m_entriesController->setTitle(QStringLiteral("%1 - %2").arg(
        type ? type->label() : QString(), entry->nr().isEmpty() ? localizedAppString(QStringLiteral("Draft")) : entry->nr()));
    m_entriesController->setRepresentedObject(KeyValue::fromObject(entry));
    // The entry is passed twice because each %@ takes its own argument.
    m_entriesController->setContentPredicate(Predicate::parse(QStringLiteral("%@ in sourceEntries or %@ in destinationEntries"),
                                                              { KeyValue::fromObject(entry), KeyValue::fromObject(entry) }));
    workbenchViewController()->pushContentController(m_entriesController);
    if (object)
        m_entriesController->selectObject(KeyValue::fromObject(object));
}

// --- Context menu ------------------------------------------------------------------------------------

QMenu *INWorkbenchEntryController::contextMenuForRow(int row)
{
    // The menu acts on commandEntries rather than on the row passed in.
    Q_UNUSED(row);
    const QList<MOEntry *> entries = commandEntries();
    if (entries.isEmpty())
        return nullptr;
    ManagedObjectContext *context = managedObjectContext();
    MOEntry *entry = entries.last();
    // The previous menu is deleted before a new one is made, so only one lives at a time.
    delete m_contextMenu;
    m_contextMenu = new QMenu(view());
    QMenu *menu = m_contextMenu;
    const auto typeLabel = [](const MOEntryType *type) { return type->label(); };
    // Types are fetched as attachable or not, with a nil isAttachable counting as not attachable,
    // and sorted by label using plain string order.
    const auto types = [context](bool attachable) {
        QList<MOEntryType *> found = ContextAdditions::fetchObjectsForEntityName<MOEntryType>(
            *context, QString::fromLatin1(MOEntryType::kEntityName),
            attachable ? QStringLiteral("isAttachable == YES") : QStringLiteral("isAttachable == nil or isAttachable == NO"));
        std::sort(found.begin(), found.end(),
                  [](const MOEntryType *a, const MOEntryType *b) { return a->label() < b->label(); });
        return found;
    };

    if (INEntryListCommands::canDuplicate(entries))
        menu->addAction(localizedAppString(QStringLiteral("Duplicate")), this, &INWorkbenchEntryController::duplicateSelection);
    if (INEntryListCommands::canAddAttachments(entries) && context) {
        QMenu *submenu = menu->addMenu(localizedAppString(QStringLiteral("Add Attachment")));
        populateMenu<MOEntryType>(submenu, types(true), typeLabel, [this](MOEntryType *type) { addAttachment(type); });
        // An empty submenu is hidden rather than shown disabled; the link submenus below do the
        // same.
        submenu->menuAction()->setVisible(!submenu->isEmpty());
    }
    if (INEntryListCommands::canAddReference(entries) && context) {
        QMenu *submenu = menu->addMenu(localizedAppString(QStringLiteral("Add with Reference")));
        populateMenu<MOEntryType>(submenu, types(false), typeLabel,
                                  [this](MOEntryType *type) { addEntryWithReference(type); });
        submenu->menuAction()->setVisible(!submenu->isEmpty());
    }
    // Linking and unlinking are offered only for documents that are no attachments, and a document
    // without a type counts as one of those.
    if (!entry->entryType() || !entry->entryType()->isAttachable()) {
        const auto title = [](const MOEntry *other) { return INEntryListCommands::menuTitle(other); };
        QMenu *unlink = menu->addMenu(localizedAppString(QStringLiteral("Unlink From")));
        populateMenu<MOEntry>(unlink, INEntryListCommands::unlinkCandidates(entry), title,
                              [this](MOEntry *other) { unlinkFromEntry(other); });
        unlink->menuAction()->setVisible(!unlink->isEmpty());
        QMenu *link = menu->addMenu(localizedAppString(QStringLiteral("Link With")));
        populateMenu<MOEntry>(link, INEntryListCommands::linkCandidates(entry), title,
                              [this](MOEntry *other) { linkWithEntry(other); });
        link->menuAction()->setVisible(!link->isEmpty());
    }
    menu->addSeparator();
    menu->addAction(QIcon::fromTheme(QStringLiteral("document-print")), localizedAppString(QStringLiteral("Print")), this,
                    &INWorkbenchEntryController::printSelection);
    // Payments appear for exactly one selected document whose balance type is not 0.
    if (canShowPayments())
        menu->addAction(localizedAppString(QStringLiteral("Payments...")), this, [this] { showPaymentsPopover(); });
    if (INEntryListCommands::canUnlock(entries))
        menu->addAction(QIcon::fromTheme(QStringLiteral("object-unlocked")), localizedAppString(QStringLiteral("Unlock...")),
                        this, &INWorkbenchEntryController::unlockSelection);
    // Offered only for a single document with links. Its row is looked up when the item is chosen,
    // so a list that changes in between still finds it.
    if (entries.size() == 1 && hasRelatedEntries(entry))
        menu->addAction(localizedAppString(QStringLiteral("Related Documents")), this, [this, entry] {
            showEntries(int(arrayController()->indexOfObject(KeyValue::fromObject(entry))));
        });
    menu->addSeparator();
    menu->addAction(QIcon::fromTheme(QStringLiteral("edit-delete")),
                    localizedAppString(entries.size() > 1 ? QStringLiteral("Delete Documents") : QStringLiteral("Delete Document")),
                    this, &INWorkbenchEntryController::deleteSelection);
    return menu;
}

bool INWorkbenchEntryController::canShowPayments() const
{
    const QVariantList documents = selectedObjectsByRecognizingTableRowClick();
    // More than one selected row, or an object that is no document, shows no payments.
    const auto *entry = documents.size() == 1 ? dynamic_cast<MOEntry *>(KeyValue::object(documents.first())) : nullptr;
    return entry && entry->balanceType() != 0;
}

INPaymentsPopoverViewController *INWorkbenchEntryController::showPaymentsPopover()
{
    if (!canShowPayments() || !tableView())
        return nullptr;
    const QVariant document = selectedObjectsByRecognizingTableRowClick().first();
    QTableView *table = tableView();
    const int row = int(arrayController()->indexOfObject(document));
    // The row is scrolled into view first so that rowViewportPosition gives a position inside the
    // viewport. The popover is anchored to the row's full width.
    table->scrollTo(arrayController()->index(row, 0));
    const QRect rowRect(0, table->rowViewportPosition(row), table->viewport()->width(), table->rowHeight(row));
    // static_cast relies on canShowPayments having just checked that the single object is a
    // document.
    return INPaymentsPopoverViewController::showPaymentsForEntry(static_cast<MOEntry *>(KeyValue::object(document)),
                                                                 table->viewport(), rowRect);
}

void INWorkbenchEntryController::setUpListTable()
{
    QTableView *table = tableView();
    if (!table)
        return;
    // Adds a hover control over the subject column carrying the document's commands.
    new INMouseOverTableCellView(table, kSubjectColumn,
                                 localizedAppString(QStringLiteral("The commands of this document")));
    // The short columns are read whole, as wide as their titles and the shown documents' values need, the
    // payment hidden while no document in view has one (drafts, estimates); the client and the subject
    // share what they leave and end in "…" when it is too little, so a long client's name never pushes the
    // totals out of view. (The first column stays: the list's current cell is in it, where the arrow keys
    // start from.)
    QHeaderView *header = table->horizontalHeader();
    header->setStretchLastSection(false);
    ListColumnWidths::keepShownValuesWhole(*table, { kNumberColumn, kTypeColumn, kPaymentColumn, kTotalColumn },
                                           { kPaymentColumn });
    header->setSectionResizeMode(kClientColumn, QHeaderView::Stretch);
    header->setSectionResizeMode(kSubjectColumn, QHeaderView::Stretch);
    // A list of one type, chosen in the sidebar, would repeat the type's name in every row.
    const auto showTypeColumn = [this, table] {
        table->setColumnHidden(kTypeColumn, dynamic_cast<MOEntryType *>(KeyValue::object(representedObject())) != nullptr);
    };
    connect(this, &INViewController::representedObjectChanged, table, showTypeColumn);
    // Applied once for the current represented object; the connection above repeats it on every
    // later change.
    showTypeColumn();
}
