/*
 * Drives a client's General tab: the client fields, plus two lists (contacts and addresses), each
 * paired with a form bound to the selected member. The selection lives in m_contact/m_address and
 * falls back to the client's default. m_boundContact/m_boundAddress record what each form is bound
 * to, so the objectsDidChange handler rebinds only when the selection now resolves to another
 * object. Every change in the context reloads the lists and the title. m_reloading stops
 * currentRowChanged from rewriting the selection while reloadLists refills the lists. Commands
 * make their edits inside an INEntryChange and then reselect.
 */
#include "Workbench/Contacts/INClientGeneralViewController.h"

#include "Additions/ContextAdditions.h"
#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Bindings/Binder.h"
#include "ViewsAndControls/Controls/Icons.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "Workbench/Documents/INEntryChange.h"

#include "ui_ClientGeneralView.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include <algorithm>

namespace {

// Returns the held object as T only if it has that type and is not deleted; otherwise null, so a
// member removed or undone away reads as no selection.
template<class T> T *live(const ManagedObjectHold &hold)
{
    auto *object = dynamic_cast<T *>(hold.get());
    return object && !object->isDeleted() ? object : nullptr;
}

QString contactTitle(const MOClientContact *contact)
{
    // A contact whose full name is blank gets the placeholder, e.g. "  " becomes "New Contact".
    const QString name = contact->fullName().trimmed();
    return name.isEmpty() ? localizedAppString(QStringLiteral("New Contact")) : name;
}

QString addressTitle(const MOAddress *address)
{
    QStringList parts;
    // Only the first line of streetNr is used, e.g. "Office", "Main St 1\nBuilding B",
    // "Springfield" gives "Office, Main St 1, Springfield"; all three blank gives "New Address".
    for (const QString &part : { address->label(), address->streetNr().section(QLatin1Char('\n'), 0, 0), address->city() })
        if (!part.trimmed().isEmpty())
            parts.append(part.trimmed());
    return parts.isEmpty() ? localizedAppString(QStringLiteral("New Address")) : parts.join(QStringLiteral(", "));
}

// The default member first, then the others by their title.
template<class T> QList<T *> ordered(QList<T *> members, const T *defaultMember, QString (*title)(const T *))
{
    // When exactly one of the pair is the default it sorts first; the rest go by
    // localeAwareCompare, and stable_sort keeps equal titles in the order they came.
    std::stable_sort(members.begin(), members.end(), [&](const T *a, const T *b) {
        if ((a == defaultMember) != (b == defaultMember))
            return a == defaultMember;
        return title(a).localeAwareCompare(title(b)) < 0;
    });
    return members;
}

} // namespace

INClientGeneralViewController::INClientGeneralViewController(INWorkbench *workbench, QObject *parent)
    : INWorkbenchDetailViewController(workbench, parent)
{
    setTitle(localizedAppString(QStringLiteral("General")));
}

INClientGeneralViewController::~INClientGeneralViewController()
{
    // The context handler captures this, so it is cut before the members it touches are destroyed.
    disconnect(m_changes);
}

UndoManager *INClientGeneralViewController::undoManager() const
{
    return managedObjectContext() ? managedObjectContext()->undoManager() : nullptr;
}

MOClient *INClientGeneralViewController::client() const
{
    auto *client = dynamic_cast<MOClient *>(KeyValue::object(representedObject()));
    return client && !client->isDeleted() ? client : nullptr;
}

QList<MOClientContact *> INClientGeneralViewController::contacts() const
{
    const MOClient *shown = client();
    if (!shown)
        return {};
    QList<MOClientContact *> members;
    // Deleted members still in the relation are left out of the list.
    for (MOClientContact *contact : shown->contacts())
        if (!contact->isDeleted())
            members.append(contact);
    return ordered<MOClientContact>(members, shown->defaultContact(), &contactTitle);
}

QList<MOAddress *> INClientGeneralViewController::addresses() const
{
    const MOClient *shown = client();
    if (!shown)
        return {};
    QList<MOAddress *> members;
    for (MOAddress *address : shown->addresses())
        if (!address->isDeleted())
            members.append(address);
    return ordered<MOAddress>(members, shown->defaultAddress(), &addressTitle);
}

MOClientContact *INClientGeneralViewController::selectedContact() const
{
    // A held contact counts only while it is live and still belongs to the shown client; after a
    // client switch or a delete, the default is used.
    MOClientContact *contact = live<MOClientContact>(m_contact);
    if (contact && contact->client() == client())
        return contact;
    return client() ? client()->defaultContact() : nullptr;
}

MOAddress *INClientGeneralViewController::selectedAddress() const
{
    // Same rule as selectedContact, for addresses.
    MOAddress *address = live<MOAddress>(m_address);
    if (address && address->client() == client())
        return address;
    return client() ? client()->defaultAddress() : nullptr;
}

void INClientGeneralViewController::selectContact(MOClientContact *contact)
{
    m_contact = ManagedObjectHold(contact);
    // The lists are reloaded first so the current row matches the new selection (m_reloading keeps
    // the row handler out), then the form is bound.
    reloadLists();
    bindContact();
}

void INClientGeneralViewController::selectAddress(MOAddress *address)
{
    m_address = ManagedObjectHold(address);
    reloadLists();
    bindAddress();
}

void INClientGeneralViewController::setRepresentedObject(const QVariant &object)
{
    INWorkbenchDetailViewController::setRepresentedObject(object);
    // A client shows its default members first.
    m_contact = {};
    m_address = {};
    // Before loadView there is no UI; loadView binds everything itself.
    if (!m_ui)
        return;
    // Client fields come first, then the lists (which set the current rows), then the member
    // forms, which read the same selection.
    bindClient();
    reloadLists();
    bindContact();
    bindAddress();
}

QWidget *INClientGeneralViewController::loadView()
{
    auto *view = new QWidget;
    m_ui = std::make_unique<Ui::ClientGeneralView>();
    m_ui->setupUi(view);
    InterfaceLocalizer().localize(view);
    QFont title = m_ui->titleLabel->font();
    title.setBold(true);
    // The title font is 1.2 times the label's size, e.g. 10pt becomes 12pt.
    title.setPointSizeF(title.pointSizeF() * 1.2);
    m_ui->titleLabel->setFont(title);
    // The add buttons get no command here because addContact and addAddress return the new member,
    // so they do not fit the void() pointer type; lambdas below connect them.
    const struct {
        QToolButton *button;
        const char *icon;
        void (INClientGeneralViewController::*command)();
    } buttons[] = {
        { m_ui->addContactButton, "list-add", nullptr },
        { m_ui->removeContactButton, "list-remove", &INClientGeneralViewController::removeContact },
        { m_ui->defaultContactButton, "starred", &INClientGeneralViewController::makeDefaultContact },
        { m_ui->addAddressButton, "list-add", nullptr },
        { m_ui->removeAddressButton, "list-remove", &INClientGeneralViewController::removeAddress },
        { m_ui->defaultAddressButton, "starred", &INClientGeneralViewController::makeDefaultAddress },
    };
    for (const auto &button : buttons) {
        button.button->setIcon(Icons::icon(QString::fromLatin1(button.icon)));
        button.button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        if (button.command)
            connect(button.button, &QToolButton::clicked, this, button.command);
    }
    connect(m_ui->addContactButton, &QToolButton::clicked, this, [this] { addContact(); });
    connect(m_ui->addAddressButton, &QToolButton::clicked, this, [this] { addAddress(); });
    connect(m_ui->contactsList, &QListWidget::currentRowChanged, this, [this](int row) {
        // m_reloading is set while reloadLists clears and refills the list, which fires this
        // signal; row -1 means no row.
        if (m_reloading || row < 0)
            return;
        // Rows map onto contacts() because reloadLists fills the list from the same ordered list;
        // value() gives null for an out-of-range row, so the default is used.
        m_contact = ManagedObjectHold(contacts().value(row));
        bindContact();
    });
    connect(m_ui->addressesList, &QListWidget::currentRowChanged, this, [this](int row) {
        if (m_reloading || row < 0)
            return;
        m_address = ManagedObjectHold(addresses().value(row));
        bindAddress();
    });
    // Names typed in the forms show in the lists and the title.
    if (ManagedObjectContext *context = managedObjectContext())
        m_changes = connect(context, &ManagedObjectContext::objectsDidChange, this, [this](const ObjectsChange &) {
            reloadLists();
            refreshTitle();
            // A member removed (or undone) elsewhere, or a first one added: the fields follow.
            if (selectedContact() != m_boundContact.get())
                bindContact();
            if (selectedAddress() != m_boundAddress.get())
                bindAddress();
        });
    bindClient();
    reloadLists();
    bindContact();
    bindAddress();
    return view;
}

void INClientGeneralViewController::workbenchWillClose(const Notification &)
{
    // Cuts the context connection and releases every held member once the workbench is closing.
    disconnect(m_changes);
    m_contact = {};
    m_address = {};
    m_boundContact = {};
    m_boundAddress = {};
}

void INClientGeneralViewController::refreshTitle()
{
    if (!m_ui)
        return;
    const MOClient *shown = client();
    m_ui->titleLabel->setText(shown ? shown->primaryName() : QString());
}

void INClientGeneralViewController::bindFields(ManagedObject *object, const QList<std::pair<QWidget *, const char *>> &fields)
{
    for (const auto &[field, keyPath] : fields) {
        field->setEnabled(object != nullptr);
        // Deletes any Binder children a previous call left on the field before a new one is made.
        qDeleteAll(field->findChildren<Binder *>(Qt::FindDirectChildrenOnly));
        if (object) {
            new Binder(field, object, QString::fromLatin1(keyPath));
        } else if (auto *line = qobject_cast<QLineEdit *>(field)) {
            line->clear();
        } else if (auto *text = qobject_cast<QPlainTextEdit *>(field)) {
            text->clear();
        }
    }
}

void INClientGeneralViewController::bindClient()
{
    MOClient *shown = client();
    bindFields(shown,
               { { m_ui->companyField, "company" }, { m_ui->nrField, "nr" }, { m_ui->websiteField, "website" },
                 { m_ui->taxIdField, "taxId" }, { m_ui->isCompanyCheckBox, "isCompany" },
                 { m_ui->isClientCheckBox, "isClient" }, { m_ui->isSupplierCheckBox, "isSupplier" } });
    m_ui->contactsBox->setEnabled(shown != nullptr);
    m_ui->addressesBox->setEnabled(shown != nullptr);
    refreshTitle();
}

void INClientGeneralViewController::bindContact()
{
    if (!m_ui)
        return;
    MOClientContact *contact = selectedContact();
    // Recorded so the change handler can tell when selectedContact() now resolves to a different
    // contact.
    m_boundContact = ManagedObjectHold(contact);
    bindFields(contact,
               { { m_ui->titleField, "title" }, { m_ui->firstNameField, "firstName" }, { m_ui->lastNameField, "lastName" },
                 { m_ui->departmentField, "department" }, { m_ui->emailField, "email" }, { m_ui->phoneField, "phone" },
                 { m_ui->mobileField, "mobile" }, { m_ui->faxField, "fax" } });
    m_ui->removeContactButton->setEnabled(contact != nullptr);
    // The star is enabled only for a contact that is not already the default.
    m_ui->defaultContactButton->setEnabled(contact && client() && client()->defaultContact() != contact);
}

void INClientGeneralViewController::bindAddress()
{
    if (!m_ui)
        return;
    MOAddress *address = selectedAddress();
    m_boundAddress = ManagedObjectHold(address);
    bindFields(address,
               { { m_ui->labelField, "label" }, { m_ui->streetNrField, "streetNr" }, { m_ui->zipField, "zip" },
                 { m_ui->cityField, "city" }, { m_ui->stateField, "state" }, { m_ui->countryField, "country" } });
    m_ui->removeAddressButton->setEnabled(address != nullptr);
    m_ui->defaultAddressButton->setEnabled(address && client() && client()->defaultAddress() != address);
}

void INClientGeneralViewController::reloadLists()
{
    // Returns at once while a fill is in progress, so a nested call cannot clear a list midway.
    if (!m_ui || m_reloading)
        return;
    m_reloading = true;
    // current -1 (the selection is not listed) leaves no row current; defaultRow -1 bolds nothing.
    const auto fill = [](QListWidget *list, const QStringList &titles, int current, int defaultRow) {
        list->clear();
        for (int row = 0; row < titles.size(); ++row) {
            auto *item = new QListWidgetItem(titles.at(row), list);
            if (row == defaultRow) {
                QFont font = item->font();
                font.setBold(true);
                item->setFont(font);
                item->setToolTip(localizedAppString(QStringLiteral("Default")));
            }
        }
        list->setCurrentRow(current);
    };
    const MOClient *shown = client();
    const QList<MOClientContact *> contactList = contacts();
    QStringList contactTitles;
    for (const MOClientContact *contact : contactList)
        contactTitles.append(contactTitle(contact));
    // A null selection gives indexOf -1.
    fill(m_ui->contactsList, contactTitles, int(contactList.indexOf(selectedContact())),
         shown ? int(contactList.indexOf(shown->defaultContact())) : -1);
    const QList<MOAddress *> addressList = addresses();
    QStringList addressTitles;
    for (const MOAddress *address : addressList)
        addressTitles.append(addressTitle(address));
    fill(m_ui->addressesList, addressTitles, int(addressList.indexOf(selectedAddress())),
         shown ? int(addressList.indexOf(shown->defaultAddress())) : -1);
    // The star buttons are refreshed after the fill because makeDefault changes the default
    // without rebinding.
    m_reloading = false;
    m_ui->defaultContactButton->setEnabled(selectedContact() && shown && shown->defaultContact() != selectedContact());
    m_ui->defaultAddressButton->setEnabled(selectedAddress() && shown && shown->defaultAddress() != selectedAddress());
}

// --- Commands ----------------------------------------------------------------------------------------------

MOClientContact *INClientGeneralViewController::addContact()
{
    MOClient *shown = client();
    if (!shown || !managedObjectContext())
        return nullptr;
    MOClientContact *contact = nullptr;
    {
        // The braces end the change before selecting, so only creating the contact and setting a
        // first default belong to "Add Contact".
        const INEntryChange change(*managedObjectContext(), QStringLiteral("Add Contact"));
        contact = shown->addNewClientContact();
        // A client's first contact becomes its default.
        if (!shown->defaultContact())
            shown->setDefaultContact(contact);
    }
    selectContact(contact);
    if (m_ui)
        m_ui->firstNameField->setFocus();
    return contact;
}

void INClientGeneralViewController::removeContact()
{
    MOClientContact *contact = selectedContact();
    if (!contact)
        return;
    const INEntryChange change(*managedObjectContext(), QStringLiteral("Remove Contact"));
    // The selection moves to the client's default (possibly null) only if the delete succeeded.
    if (ContextAdditions::deleteEntities(*managedObjectContext(), { contact }))
        selectContact(client() ? client()->defaultContact() : nullptr);
}

void INClientGeneralViewController::makeDefaultContact()
{
    MOClientContact *contact = selectedContact();
    if (!contact || !client())
        return;
    const INEntryChange change(*managedObjectContext(), QStringLiteral("Make Default"));
    // reloadLists then bolds the new default and disables the star.
    client()->setDefaultContact(contact);
    reloadLists();
}

MOAddress *INClientGeneralViewController::addAddress()
{
    MOClient *shown = client();
    if (!shown || !managedObjectContext())
        return nullptr;
    MOAddress *address = nullptr;
    {
        // As in addContact, only creating the address and setting a first default fall inside the
        // step.
        const INEntryChange change(*managedObjectContext(), QStringLiteral("Add Address"));
        address = shown->addNewAddress();
        if (!shown->defaultAddress())
            shown->setDefaultAddress(address);
    }
    selectAddress(address);
    if (m_ui)
        m_ui->streetNrField->setFocus();
    return address;
}

void INClientGeneralViewController::removeAddress()
{
    MOAddress *address = selectedAddress();
    if (!address)
        return;
    const INEntryChange change(*managedObjectContext(), QStringLiteral("Remove Address"));
    // The selection moves to the client's default address (possibly null) only if the delete
    // succeeded.
    if (ContextAdditions::deleteEntities(*managedObjectContext(), { address }))
        selectAddress(client() ? client()->defaultAddress() : nullptr);
}

void INClientGeneralViewController::makeDefaultAddress()
{
    MOAddress *address = selectedAddress();
    if (!address || !client())
        return;
    const INEntryChange change(*managedObjectContext(), QStringLiteral("Make Default"));
    client()->setDefaultAddress(address);
    // reloadLists then bolds the new default and disables the star.
    reloadLists();
}
