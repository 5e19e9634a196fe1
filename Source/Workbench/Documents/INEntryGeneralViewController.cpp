/*
 * Runs a document's "Info" detail view. The date buttons and subject are bound straight to the
 * document. Every picker, checkbox and button is routed through an INEntryGeneralEditor, which
 * performs the lock check and the undo step. Each action shows the editor's refusal as an alert
 * and then calls refresh, which rewrites every control from the document. refresh also runs on
 * each objectsDidChange of the context and whenever the currency fetcher starts or stops.
 */
#include "Workbench/Documents/INEntryGeneralViewController.h"

#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOPaymentType.h"
#include "Model/Entities/MOProject.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Predicates/SortDescriptor.h"
#include "ViewsAndControls/Bindings/Binder.h"
#include "ViewsAndControls/Controllers/ArrayController.h"
#include "ViewsAndControls/Controllers/ItemRoles.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "ViewsAndControls/Sheets/AlertPresenter.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Contacts/INClientChooser.h"
#include "Workbench/Contacts/INProjectChooser.h"
#include "Workbench/Application/INApplicationServices.h"
#include "Workbench/Content/INContentControllerRegistry.h"
#include "Workbench/Documents/INEntryLock.h"
#include "Workbench/Documents/INPaymentsPopoverViewController.h"
#include "Workbench/Sending/INUnlockEntryAction.h"
#include "Workbench/Settings/INCurrencyFetcher.h"
#include "Workbench/Sidebar/INSidebarRootItem.h"
#include "Workbench/Workbench/INWorkbench.h"

#include "ui_EntryGeneralView.h"

#include <QComboBox>
#include <QMainWindow>

namespace {

// A chooser's list: the objects of an entity read as the list shows them, after a "none" entry.
ArrayController *chooserList(QObject *parent, ManagedObjectContext *context, const char *entityName,
                             const QString &nameKeyPath, const QString &noneTitle,
                             const QList<SortDescriptor> &order)
{
    // The list's single column reads nameKeyPath of each object, ordered by the given sort
    // descriptors.
    auto *list = new ArrayController(parent);
    list->setColumns({ ArrangedColumn(QStringLiteral("name"), nameKeyPath, QString()) });
    list->setSortDescriptors(order);
    if (!noneTitle.isEmpty())
        list->setPrependedObjects({ QVariantMap { { nameKeyPath, noneTitle } } });
    list->setFetch(context, QString::fromLatin1(entityName));
    return list;
}

} // namespace

INEntryGeneralViewController::INEntryGeneralViewController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchDetailViewController(workbench, parent)
    , m_editor(std::make_unique<INEntryGeneralEditor>(*workbench->managedObjectContext()))
    , m_fetcher(new INCurrencyFetcher(this))
{
    setTitle(localizedAppString(QStringLiteral("Info")));
    m_services = SendingServices::ofWorkbench(*workbench);
}

INEntryGeneralViewController::~INEntryGeneralViewController()
{
    // Dropping the context connection stops change notifications from calling refresh while this
    // controller is torn down.
    disconnect(m_changes);
}

UndoManager *INEntryGeneralViewController::undoManager() const
{
    return managedObjectContext() ? managedObjectContext()->undoManager() : nullptr;
}

void INEntryGeneralViewController::setRepresentedObject(const QVariant &object)
{
    INWorkbenchDetailViewController::setRepresentedObject(object);
    // The editor gets the new document before rebinding and refreshing. A different document
    // raises its generation, so a rate still being fetched for the old one is refused when it
    // arrives.
    m_editor->setEntry(dynamic_cast<MOEntry *>(KeyValue::object(object)));
    bindFields();
    refresh();
}

QWidget *INEntryGeneralViewController::loadView()
{
    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::EntryGeneralView>();
    m_ui->setupUi(view);
    InterfaceLocalizer().localize(view);
    // Tab goes from the last field to the tab bar: the scroll area is no stop of its own, with nothing to
    // say (a field that gets the focus is scrolled into view).
    m_ui->scrollArea->setFocusPolicy(Qt::NoFocus);
    QFont title = m_ui->titleLabel->font();
    title.setBold(true);
    // A 13 pt title font becomes 15.6 pt.
    title.setPointSizeF(title.pointSizeF() * 1.2);
    m_ui->titleLabel->setFont(title);
    m_ui->unlockButton->setIcon(QIcon::fromTheme(QStringLiteral("object-unlocked")));
    m_ui->removeProjectButton->setIcon(QIcon::fromTheme(QStringLiteral("edit-clear")));
    m_ui->removeProjectButton->setToolButtonStyle(Qt::ToolButtonIconOnly);

    ManagedObjectContext *context = managedObjectContext();
    m_paymentTypes = chooserList(this, context, MOPaymentType::kEntityName, QStringLiteral("name"),
                                 localizedAppString(QStringLiteral("None")),
                                 { SortDescriptor(QStringLiteral("name"), true, SortDescriptor::Comparison::CaseInsensitive) });
    // The client and the project come from pickers, which ask the store as the user types.
    m_ui->clientChooser->setManagedObjectContext(context);
    m_ui->projectChooser->setManagedObjectContext(context);
    m_ui->paymentTypeChooser->setModel(m_paymentTypes);

    // The choosers act on what the user picked (activated), never on the index they are set to here.
    const auto chosen = [](QComboBox *chooser, int row) {
        // Reads the object behind a row from the chooser's own model through the object role.
        return ManagedObject::fromVariant(chooser->model()->index(row, 0).data(ItemRoles::ObjectRole));
    };
    connect(m_ui->clientChooser, &INClientChooser::clientChosen, this, &INEntryGeneralViewController::chooseClient);
    connect(m_ui->projectChooser, &INProjectChooser::projectChosen, this, &INEntryGeneralViewController::chooseProject);
    connect(m_ui->paymentTypeChooser, &QComboBox::activated, this, [this, chosen](int row) {
        choosePaymentType(dynamic_cast<MOPaymentType *>(chosen(m_ui->paymentTypeChooser, row)));
    });
    connect(m_ui->removeProjectButton, &QToolButton::clicked, this, &INEntryGeneralViewController::removeProject);
    connect(m_ui->recurringCheckBox, &QCheckBox::clicked, this, &INEntryGeneralViewController::toggleRecurring);
    connect(m_ui->applyRateButton, &QPushButton::clicked, this, &INEntryGeneralViewController::changeCurrencySettings);
    connect(m_ui->fetchRateButton, &QPushButton::clicked, this, &INEntryGeneralViewController::fetchCurrency);
    // Fetcher activity changes whether the fetch button is enabled, which refresh recomputes.
    connect(m_fetcher, &INCurrencyFetcher::activeChanged, this, [this] { refresh(); });
    connect(m_ui->unlockButton, &QPushButton::clicked, this, &INEntryGeneralViewController::unlockEntry);
    connect(m_ui->paymentsButton, &QPushButton::clicked, this, &INEntryGeneralViewController::showPaymentsPopover);
    connect(m_ui->showClientButton, &QToolButton::clicked, this, &INEntryGeneralViewController::displayClient);
    m_ui->paymentsButton->setIcon(QIcon::fromTheme(QStringLiteral("wallet-open"), QIcon::fromTheme(QStringLiteral("view-financial-list"))));
    m_ui->showClientButton->setIcon(QIcon::fromTheme(QStringLiteral("user-identity")));
    m_ui->sendButton->setIcon(QIcon::fromTheme(QStringLiteral("mail-send")));

    // Every change may lock, unlock or rename the document, or change what a chooser shows.
    if (context)
        m_changes = connect(context, &ManagedObjectContext::objectsDidChange, this,
                            [this](const ObjectsChange &) { refresh(); });
    // bindFields and refresh return early without m_ui. A document set before the view loaded is
    // therefore bound and shown only here.
    bindFields();
    refresh();
    return view;
}

void INEntryGeneralViewController::workbenchWillClose(const Notification &)
{
    disconnect(m_changes);
    // Emptying the payment type list and releasing the choosers' objects leaves the view holding
    // no store objects once the workbench closes.
    if (m_paymentTypes)
        m_paymentTypes->setContent({});
    if (m_ui) {
        m_ui->clientChooser->releaseObjects();
        m_ui->projectChooser->releaseObjects();
    }
}

void INEntryGeneralViewController::bindFields()
{
    if (!m_ui)
        return;
    // Binders are direct children of the subject field. Deleting them drops the previous
    // document's binding, so at most one Binder ever drives the field.
    qDeleteAll(m_ui->subjectField->findChildren<Binder *>(Qt::FindDirectChildrenOnly));
    MOEntry *document = entry();
    const struct {
        VQDateButton *button;
        const char *keyPath;
    } dates[] = { { m_ui->entryDateButton, "entryDate" },
                  { m_ui->dueDateButton, "dueDate" },
                  { m_ui->actionDateFromButton, "actionDateFrom" },
                  { m_ui->actionDateToButton, "actionDateTo" } };
    for (const auto &date : dates) {
        // Without a document the date buttons are unbound rather than left showing the previous
        // document's dates.
        if (document)
            date.button->bindDate({ document }, QString::fromLatin1(date.keyPath));
        else
            date.button->unbindDate();
    }
    if (!document) {
        m_ui->subjectField->clear();
        return;
    }
    // Parented to the subject field, so the next bindFields call finds and deletes it.
    new Binder(m_ui->subjectField, document, QStringLiteral("subject"));
}

void INEntryGeneralViewController::selectObject(QComboBox *chooser, const ManagedObject *object)
{
    auto *list = static_cast<ArrayController *>(chooser->model());
    // Row 0 is "none"; an object the list does not hold (yet) shows as none rather than as another.
    const qsizetype row = object ? list->indexOfObject(KeyValue::fromObject(const_cast<ManagedObject *>(object))) : 0;
    // A negative index from indexOfObject is raised to 0, the none row.
    chooser->setCurrentIndex(int(qMax<qsizetype>(row, 0)));
}

void INEntryGeneralViewController::refresh()
{
    // m_refreshing keeps a refresh from starting again while one is already setting the controls.
    if (!m_ui || m_refreshing)
        return;
    m_refreshing = true;
    MOEntry *document = entry();
    const bool editable = INEntryLock::canChange(document);
    // The status stands first in a draft's title ("draft - Invoice"); a heading starts in capitals.
    QString heading = contentTitle();
    if (!heading.isEmpty())
        heading[0] = heading.at(0).toUpper();
    m_ui->titleLabel->setText(heading);
    m_ui->lockedLabel->setVisible(document && document->isLocked());
    m_ui->unlockButton->setVisible(document && document->isLocked());
    // A locked document disables the whole form; the unlock and payments buttons lie outside it
    // and stay usable.
    m_ui->formWidget->setEnabled(editable);
    m_ui->clientChooser->setClient(document ? document->client() : nullptr);
    m_ui->projectChooser->setProject(document ? document->project() : nullptr);
    selectObject(m_ui->paymentTypeChooser, document ? document->paymentType() : nullptr);
    m_ui->removeProjectButton->setEnabled(document && document->project());
    // The box shows the mode it sets; a period is not needed for it.
    m_ui->recurringCheckBox->setChecked(document && !document->recurringMode().isEmpty());
    const MOCurrency *currency = document ? document->currency() : nullptr;
    m_ui->currencyField->setText(currency ? currency->code() : QStringLiteral("-"));
    const std::optional<Decimal> rate = document ? document->currencyRate() : std::nullopt;
    m_ui->rateField->setText(localizedAppString(QStringLiteral("Rate %1"))
                                 .arg(rate ? rate->toString() : QStringLiteral("1")));
    m_ui->applyRateButton->setEnabled(currency != nullptr);
    // The fetch button stays disabled while a fetch runs, so the button starts at most one fetch
    // at a time.
    m_ui->fetchRateButton->setEnabled(currency != nullptr && !m_fetcher->isActive());
    // Payments are recorded on finalised documents too: the button stays outside the locked form.
    m_ui->paymentsButton->setVisible(document && document->balanceType() != 0);
    m_ui->clientDetailsLabel->setText(clientDetails(document));
    m_ui->clientDetailsLabel->setVisible(document && document->client());
    m_ui->showClientButton->setEnabled(canDisplayClient());
    m_ui->showClientButton->setToolTip(localizedAppString(
        INContentControllerRegistry::shared().isRegistered(QString::fromLatin1(INWorkbench::kClientControllerKey))
            ? QStringLiteral("Show the client in the contacts")
            : QStringLiteral("The contacts list is not available in this version")));
    m_refreshing = false;
}

QString INEntryGeneralViewController::clientDetails(const MOEntry *document)
{
    if (!document || !document->client())
        return {};
    QStringList lines;
    // An empty address adds no line, so a client with only a contact email gives a single line and
    // no blank first line.
    const QString address = document->resolvedFormattedAddress().trimmed();
    if (!address.isEmpty())
        lines << address;
    if (const MOClientContact *contact = document->contact(); contact && !contact->email().trimmed().isEmpty())
        lines << contact->email().trimmed();
    return lines.join(QLatin1Char('\n'));
}

bool INEntryGeneralViewController::canDisplayClient() const
{
    // The same test enables the show-client button and guards displayClient, so a disabled button
    // and a direct call behave alike.
    return entry() && entry()->client() && workbench()
        && INContentControllerRegistry::shared().isRegistered(QString::fromLatin1(INWorkbench::kClientControllerKey));
}

void INEntryGeneralViewController::displayClient()
{
    if (!canDisplayClient())
        return;
    // Switches the workbench to the clients sidebar item with this document's client selected.
    workbench()->selectObject(KeyValue::fromObject(entry()->client()), QString::fromLatin1(INWorkbench::kClientControllerKey),
                              INSidebarRootItem::kClientsIdentifier);
}

INPaymentsPopoverViewController *INEntryGeneralViewController::showPaymentsPopover()
{
    MOEntry *document = entry();
    if (!m_ui || !document || document->balanceType() == 0)
        return nullptr;
    QWidget *button = m_ui->paymentsButton;
    // The popover is anchored to the whole payments button.
    return INPaymentsPopoverViewController::showPaymentsForEntry(document, button, button->rect());
}

void INEntryGeneralViewController::chooseClient(MOClient *client)
{
    Error error;
    if (!m_editor->assignClient(client, &error))
        showError(error);
    refresh();
}

void INEntryGeneralViewController::chooseProject(MOProject *project)
{
    Error error;
    if (!m_editor->setProject(project, &error))
        showError(error);
    refresh();
}

void INEntryGeneralViewController::removeProject()
{
    // Clearing passes null through chooseProject, so removal is its own "Project" undo step with
    // the same lock check and refresh.
    chooseProject(nullptr);
}

void INEntryGeneralViewController::choosePaymentType(MOPaymentType *paymentType)
{
    Error error;
    if (!m_editor->setPaymentType(paymentType, &error))
        showError(error);
    refresh();
}

void INEntryGeneralViewController::toggleRecurring(bool on)
{
    Error error;
    if (!m_editor->setRecurring(on, &error))
        showError(error);
    refresh();
}

void INEntryGeneralViewController::changeCurrencySettings()
{
    Error error;
    if (!m_editor->changeCurrencySettings(&error))
        showError(error);
    refresh();
}

void INEntryGeneralViewController::fetchCurrency()
{
    // The service address is read from the user defaults at each fetch, so a changed setting
    // applies to the next fetch.
    if (workbench())
        m_fetcher->setServiceAddress(workbench()->userDefaults().value(INCurrencyFetcher::kServiceAddressKey).toString());
    // The editor hears only whether a rate came; the fetcher's reason is kept for the message.
    auto reason = std::make_shared<QString>();
    const auto fetch = [this, reason](const QString &baseCode, const QString &code,
                                      INEntryGeneralEditor::RateCallback callback) {
        m_fetcher->setBase(baseCode);
        m_fetcher->fetch(code, [reason, callback](const std::optional<Decimal> &rate, bool success, const QString &why) {
            *reason = why;
            // A reported success without a rate counts as a failure, and a default Decimal is
            // passed, which the editor does not apply.
            callback(success && rate, rate.value_or(Decimal()));
        });
    };
    // done may run after this controller is destroyed; the QPointer then reads null and done does
    // nothing.
    QPointer<INEntryGeneralViewController> self(this);
    const auto done = [self, reason](bool applied, const Error &refusal) {
        if (!self)
            return;
        // A refusal from the editor takes precedence. Otherwise a rate that was not applied means
        // the fetch failed, and the fetcher's reason replaces "%@", e.g. "could not be fetched:
        // timeout".
        if (!refusal.isNull())
            self->showError(refusal);
        else if (!applied)
            self->showError(Error(INEntryLock::kErrorDomain, INEntryGeneralEditor::InvalidRateErrorCode,
                                  localizedAppString(QStringLiteral("The exchange rate could not be fetched: %@"))
                                      .replace(QStringLiteral("%@"), *reason)));
        self->refresh();
    };
    Error error;
    if (!m_editor->fetchCurrency(fetch, done, &error))
        showError(error);
    // Refreshes at once, whether or not the editor refused, so the controls match the state right
    // after the request.
    refresh();
}

void INEntryGeneralViewController::unlockEntry()
{
    MOEntry *document = entry();
    if (!document)
        return;
    QPointer<INEntryGeneralViewController> self(this);
    // The unlock action runs against the workbench window. Its result is ignored: the view
    // refreshes either way, if it still exists.
    INUnlockEntryAction::unlockActionForEntry(document, m_services)
        ->perform(workbench() ? workbench()->window() : nullptr, [self](bool) {
            if (self)
                self->refresh();
        });
}

void INEntryGeneralViewController::showError(const Error &error)
{
    // Null errors, and a workbench without an alert service, show nothing.
    if (error.isNull() || !m_services.interface || !m_services.interface->alerts)
        return;
    Alert alert;
    alert.messageText = localizedAppString(QStringLiteral("Error"));
    alert.informativeText = error.localizedDescription();
    alert.buttons = { localizedAppString(QStringLiteral("Ok")) };
    m_services.interface->alerts->present(alert, workbench() ? workbench()->window() : nullptr);
}
