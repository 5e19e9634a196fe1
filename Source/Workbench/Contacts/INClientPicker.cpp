/*
 * Lets the user choose a client or supplier in a popover. A search field feeds a delayed store
 * query, the matches fill a list, and the current row is the choice; a second page creates a new
 * client on the spot. runOnView opens the popover and stores a callback that popoverDidClose runs
 * once, with m_doneButtonClicked telling success from cancel. The results and the choice are kept
 * in ManagedObjectHold objects while they are shown. The new-client form is read into m_clientDict
 * before doneNewClient writes it to the store within one change.
 */
#include "Workbench/Contacts/INClientPicker.h"

#include "Model/Controllers/INClientController.h"
#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/Predicates/CompoundPredicate.h"
#include "ViewsAndControls/Controls/Icons.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "ViewsAndControls/Popover/VQPopover.h"
#include "Workbench/Contacts/PickerPopover.h"
#include "Workbench/Documents/INEntryChange.h"

#include "ui_ClientPicker.h"

#include <QCollator>
#include <QKeyEvent>
#include <QListWidget>

namespace {

// The salutation of a contact that stands for a company.
constexpr int kCompanySalutation = 2;

} // namespace

INClientPicker::INClientPicker(ManagedObjectContext &context, QObject *parent)
    : QObject(parent)
    , m_context(&context)
{
    // Each keystroke restarts the single-shot timer, and refresh runs only when it fires, so a
    // burst of typing causes one fetch.
    m_searchTimer.setSingleShot(true);
    m_searchTimer.setInterval(kSearchDelayMilliseconds);
    connect(&m_searchTimer, &QTimer::timeout, this, &INClientPicker::refresh);
    // The new-client defaults are in place before any view exists.
    resetClientDict();
}

INClientPicker::~INClientPicker()
{
    delete m_view;
}

QList<MOClient *> INClientPicker::clientsMatching(ManagedObjectContext &context, const QString &text, Segment segment,
                                                 int limit)
{
    // The segment chooses clients or suppliers. Text, when there is any, adds an OR over the
    // company, contact names and emails, the cities of addresses, and a number prefix, all
    // case-insensitive, with CONTAINS also diacritic-insensitive.
    QList<PredicatePtr> conditions { Predicate::parse(segment == ClientsSegment ? QStringLiteral("isClient == YES")
                                                                                : QStringLiteral("isSupplier == YES")) };
    // Any of the client's contacts and addresses counts, not only the default ones.
    const QString typed = text.trimmed();
    // An empty or all-space search lists every client of the segment, up to the limit.
    if (!typed.isEmpty())
        conditions.append(Predicate::parse(
            QStringLiteral("company CONTAINS[cd] %@ OR ANY contacts.lastName CONTAINS[cd] %@ OR "
                           "ANY contacts.firstName CONTAINS[cd] %@ OR ANY contacts.email CONTAINS[cd] %@ OR "
                           "ANY addresses.city CONTAINS[cd] %@ OR nr BEGINSWITH[c] %@"),
            { typed, typed, typed, typed, typed, typed }));
    // The page is chosen in SQL by stored values, in the order of the store's index of clients by company
    // and number (Resources/Models, with the roles), so the query reads that index only until it has the
    // page; then the page is ordered by name.
    FetchRequest request(QString::fromLatin1(MOClient::kEntityName), CompoundPredicate::andPredicate(conditions),
                         { SortDescriptor(QStringLiteral("company"), true, SortDescriptor::Comparison::CaseInsensitive),
                           SortDescriptor(QStringLiteral("nr"), true, SortDescriptor::Comparison::Natural) });
    // The limit cuts the list in company and number order, so a client whose title would sort
    // first may fall outside the page.
    request.fetchLimit = limit;
    // Each title reads a person's default contact: all of them in one query.
    request.relationshipKeyPathsForPrefetching = { QStringLiteral("defaultContact") };
    QList<MOClient *> clients;
    for (ManagedObject *object : context.executeFetchRequest(request))
        if (auto *client = dynamic_cast<MOClient *>(object))
            clients.append(client);
    // Titles compare case-insensitively with digits read as numbers, so "Client 9" comes before
    // "Client 10". The stable sort keeps company and number order among equal titles.
    QCollator collator;
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    collator.setNumericMode(true);
    std::stable_sort(clients.begin(), clients.end(), [&collator](const MOClient *a, const MOClient *b) {
        return collator.compare(titleOfClient(*a), titleOfClient(*b)) < 0;
    });
    return clients;
}

QString INClientPicker::titleOfClient(const MOClient &client)
{
    // Returns the first name that is not blank. A name made only of spaces is skipped, but the
    // name that is chosen is returned untrimmed.
    for (const QString &name : { client.primaryName(), client.secondaryName() })
        if (!name.trimmed().isEmpty())
            return name;
    return localizedAppString(QStringLiteral("Unnamed Client"));
}

QWidget *INClientPicker::view()
{
    // Built on the first call; later calls return the same widget.
    if (m_view)
        return m_view;
    m_view = new QWidget;
    m_ui = std::make_unique<Ui::ClientPicker>();
    m_ui->setupUi(m_view);
    InterfaceLocalizer().localize(m_view);
    m_ui->stack->setCurrentWidget(m_ui->listPage);
    m_ui->newClientButton->setIcon(Icons::icon(QStringLiteral("list-add")));
    // textEdited fires only for typing, not for setText, which is why setSearchText starts the
    // timer itself.
    connect(m_ui->searchField, &QLineEdit::textEdited, this, [this] { m_searchTimer.start(); });
    // Return in the search field chooses the first match at once.
    connect(m_ui->searchField, &QLineEdit::returnPressed, this, [this] {
        // A pending search runs first, so Return chooses from the results for what is typed now
        // rather than for the earlier text.
        if (m_searchTimer.isActive()) {
            m_searchTimer.stop();
            refresh();
        }
        closePopoverWithSuccess();
    });
    connect(m_ui->clientsSegment, &QToolButton::clicked, this, [this] { setSegment(ClientsSegment); });
    connect(m_ui->suppliersSegment, &QToolButton::clicked, this, [this] { setSegment(SuppliersSegment); });
    // The user's row changes become the choice. showResults blocks these signals while it refills
    // the list, so a refill never overwrites the choice.
    connect(m_ui->clientList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0 && row < m_results.size())
            m_selected = ManagedObjectHold(m_results.at(row));
    });
    connect(m_ui->clientList, &QListWidget::itemActivated, this, [this] { closePopoverWithSuccess(); });
    connect(m_ui->chooseButton, &QPushButton::clicked, this, &INClientPicker::closePopoverWithSuccess);
    connect(m_ui->cancelButton, &QPushButton::clicked, this, &INClientPicker::closePopoverWithCancel);
    connect(m_ui->newClientButton, &QPushButton::clicked, this, &INClientPicker::showNewClientView);
    connect(m_ui->backButton, &QPushButton::clicked, this, &INClientPicker::closeNewClientView);
    connect(m_ui->doneNewClientButton, &QPushButton::clicked, this, [this] { doneNewClient(); });
    // Down from the search field goes to the list.
    m_ui->searchField->installEventFilter(this);
    showResults();
    return m_view;
}

bool INClientPicker::eventFilter(QObject *watched, QEvent *event)
{
    // Down moves focus into the list only when it has rows; otherwise the key goes on to the
    // field.
    if (m_ui && watched == m_ui->searchField && event->type() == QEvent::KeyPress
        && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Down && m_ui->clientList->count() > 0) {
        m_ui->clientList->setFocus();
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void INClientPicker::runOnView(QWidget *anchor, std::function<void(INClientPicker &)> onClose)
{
    // Each run starts with a fresh new-client form, no success recorded, the list page showing,
    // and results for the current search.
    resetClientDict();
    m_doneButtonClicked = false;
    m_onClose = std::move(onClose);
    QWidget *content = view();
    closeNewClientView();
    refresh();
    m_popover = PickerPopover::show(this, content, anchor, [this] { popoverDidClose(); });
    // Selecting the old text lets the next keystroke replace it.
    m_ui->searchField->setFocus();
    m_ui->searchField->selectAll();
}

void INClientPicker::popoverDidClose()
{
    m_popover = nullptr;
    // Clearing the callback before calling it makes it run at most once per run, even if the close
    // is reported twice or the callback starts a new run.
    if (auto onClose = std::exchange(m_onClose, {}))
        onClose(*this);
}

void INClientPicker::setSegment(Segment segment)
{
    m_segment = segment;
    if (m_ui) {
        m_ui->clientsSegment->setChecked(segment == ClientsSegment);
        m_ui->suppliersSegment->setChecked(segment != ClientsSegment);
    }
    refresh();
}

QString INClientPicker::searchText() const
{
    return m_ui ? m_ui->searchField->text() : QString();
}

void INClientPicker::setSearchText(const QString &text)
{
    view();
    m_ui->searchField->setText(text);
    // Goes through the timer like typing does instead of fetching at once.
    m_searchTimer.start();
}

void INClientPicker::refresh()
{
    // Stopping the timer keeps a pending search from running again right after this one.
    m_searchTimer.stop();
    // Without a context the list is empty.
    m_results = m_context ? clientsMatching(*m_context, searchText(), m_segment) : QList<MOClient *>();
    // The holds are rebuilt to match the new results.
    m_resultHolds.clear();
    for (MOClient *client : std::as_const(m_results))
        m_resultHolds.emplace_back(client);
    // The first match is the choice until the user picks another.
    if (!m_results.contains(selectedClient()))
        m_selected = ManagedObjectHold(m_results.value(0));
    showResults();
}

void INClientPicker::showResults()
{
    if (!m_ui)
        return;
    // Blocking stops clear() and setCurrentRow from reaching the currentRowChanged handler and
    // changing m_selected.
    const QSignalBlocker blocker(m_ui->clientList);
    m_ui->clientList->clear();
    for (const MOClient *client : std::as_const(m_results)) {
        auto *item = new QListWidgetItem(titleOfClient(*client), m_ui->clientList);
        const QString secondary = client->secondaryName();
        if (!secondary.isEmpty())
            item->setToolTip(secondary);
    }
    // indexOf gives -1 when the choice is not listed, which leaves no row current.
    m_ui->clientList->setCurrentRow(int(m_results.indexOf(selectedClient())));
    m_ui->chooseButton->setEnabled(selectedClient() != nullptr);
}

MOClient *INClientPicker::selectedClient() const
{
    auto *client = dynamic_cast<MOClient *>(m_selected.get());
    // A deleted client reads as no choice.
    return client && !client->isDeleted() ? client : nullptr;
}

void INClientPicker::setSelectedClient(MOClient *client)
{
    m_selected = ManagedObjectHold(client);
    if (m_ui)
        m_ui->clientList->setCurrentRow(int(m_results.indexOf(client)));
}

void INClientPicker::closePopoverWithSuccess()
{
    // Success is recorded only with a live client chosen, so Return or Choose with nothing chosen
    // ends like a cancel.
    m_doneButtonClicked = selectedClient() != nullptr;
    PickerPopover::close(m_popover, [this] { popoverDidClose(); });
}

void INClientPicker::closePopoverWithCancel()
{
    m_doneButtonClicked = false;
    PickerPopover::close(m_popover, [this] { popoverDidClose(); });
}

// --- New client ------------------------------------------------------------------------------------------

void INClientPicker::resetClientDict()
{
    // A new client starts out as a client and a company, with an empty address and a contact with
    // the company salutation.
    m_clientDict = { { QStringLiteral("isClient"), true },
                     { QStringLiteral("isCompany"), true },
                     { QStringLiteral("address"), QVariantMap() },
                     { QStringLiteral("contact"), QVariantMap { { QStringLiteral("salutation"), kCompanySalutation } } } };
    if (!m_ui)
        return;
    // Clears every line edit on the new-client page, so a new run never shows the previous entry.
    for (QLineEdit *field : m_ui->newClientPage->findChildren<QLineEdit *>())
        field->clear();
    m_ui->isCompanyCheckBox->setChecked(true);
}

void INClientPicker::showNewClientView()
{
    view();
    // What was typed in the search is most likely the new client's name.
    if (m_ui->companyField->text().isEmpty())
        m_ui->companyField->setText(searchText().trimmed());
    m_ui->stack->setCurrentWidget(m_ui->newClientPage);
    m_ui->companyField->setFocus();
}

void INClientPicker::closeNewClientView()
{
    if (!m_ui)
        return;
    m_ui->stack->setCurrentWidget(m_ui->listPage);
    m_ui->searchField->setFocus();
}

void INClientPicker::readClientDict()
{
    if (!m_ui)
        return;
    const auto text = [](const QLineEdit *field) { return field->text().trimmed(); };
    m_clientDict.insert(QStringLiteral("company"), text(m_ui->companyField));
    m_clientDict.insert(QStringLiteral("isCompany"), m_ui->isCompanyCheckBox->isChecked());
    // A person is addressed by name: the company salutation stays only for a company.
    QVariantMap contact = m_clientDict.value(QStringLiteral("contact")).toMap();
    // Example: when the box is unchecked, the salutation kCompanySalutation is removed, while any
    // other salutation stays.
    if (!m_ui->isCompanyCheckBox->isChecked() && contact.value(QStringLiteral("salutation")).toInt() == kCompanySalutation)
        contact.remove(QStringLiteral("salutation"));
    contact.insert(QStringLiteral("firstName"), text(m_ui->firstNameField));
    contact.insert(QStringLiteral("lastName"), text(m_ui->lastNameField));
    contact.insert(QStringLiteral("email"), text(m_ui->emailField));
    m_clientDict.insert(QStringLiteral("contact"), contact);
    // The address is replaced as a whole from the fields on each read; the form has no state
    // field, so "state" is never set.
    m_clientDict.insert(QStringLiteral("address"), QVariantMap { { QStringLiteral("streetNr"), text(m_ui->streetNrField) },
                                                                 { QStringLiteral("zip"), text(m_ui->zipField) },
                                                                 { QStringLiteral("city"), text(m_ui->cityField) },
                                                                 { QStringLiteral("country"), text(m_ui->countryField) } });
}

MOClient *INClientPicker::doneNewClient()
{
    if (!m_context)
        return nullptr;
    // The fields are read into the dictionary first, because everything below reads only the
    // dictionary.
    readClientDict();
    MOClient *client = nullptr;
    {
        // All writes happen inside one INEntryChange, which ends at the closing brace before the
        // list is touched.
        const INEntryChange change(*m_context, QStringLiteral("New Client"));
        client = INClientController(*m_context).createDefaultClient(NumberTearing::TearNext);
        client->setCompany(m_clientDict.value(QStringLiteral("company")).toString());
        client->setIsCompany(m_clientDict.value(QStringLiteral("isCompany")).toBool());
        client->setIsClient(m_clientDict.value(QStringLiteral("isClient")).toBool());
        // This form never puts isSupplier into the dictionary, so the missing value reads as
        // false.
        client->setIsSupplier(m_clientDict.value(QStringLiteral("isSupplier")).toBool());
        // Both reset and read put an address into the dictionary, so each new client gets an
        // address, even when its fields are empty.
        if (m_clientDict.contains(QStringLiteral("address"))) {
            const QVariantMap values = m_clientDict.value(QStringLiteral("address")).toMap();
            MOAddress *address = client->addNewAddress();
            // A key is copied only when present, so unset keys keep the values they were created
            // with.
            for (const char *key : { "streetNr", "zip", "city", "state", "country" })
                if (values.contains(QString::fromLatin1(key)))
                    address->setValueForKey(values.value(QString::fromLatin1(key)), QString::fromLatin1(key));
            client->setDefaultAddress(address);
        }
        const QVariantMap values = m_clientDict.value(QStringLiteral("contact")).toMap();
        MOClientContact *contact = client->addNewClientContact();
        for (const char *key : { "salutation", "firstName", "lastName", "email" })
            if (values.contains(QString::fromLatin1(key)))
                contact->setValueForKey(values.value(QString::fromLatin1(key)), QString::fromLatin1(key));
        client->setDefaultContact(contact);
    }
    // The new client is listed and chosen.
    m_results.prepend(client);
    m_resultHolds.emplace_back(client);
    m_selected = ManagedObjectHold(client);
    showResults();
    closeNewClientView();
    // The client was just chosen, so the popover closes as a success and the callback receives it.
    closePopoverWithSuccess();
    return client;
}
