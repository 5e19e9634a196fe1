/*
 * performWithWorkbench opens the address book sheet; a sheet ended with code 1 and people picked
 * hands them to importPeople. createClientsFromAddressBook passes each person to
 * createClientFromABPerson, which reuses the client already linked to that person or makes a new
 * one, then updates it. Every client handled stays held in m_createdClients across runs. The sheet
 * controller lives in m_window until a moment after its sheet ends.
 */
#include "Workbench/Contacts/INMakeClientFromAddressBookAction.h"

#include "Model/Entities/MOClient.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Actions/INWorkbenchActionRegistry.h"
#include "Workbench/Contacts/INAddressBook.h"
#include "Workbench/Contacts/INAddressBookController.h"
#include "Workbench/Contacts/INAddressBookWindowController.h"
#include "Workbench/Documents/INEntryChange.h"
#include "Workbench/Sidebar/INSidebarRootItem.h"
#include "Workbench/Windows/INProgressWindowController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QMainWindow>
#include <QTimer>

INMakeClientFromAddressBookAction::INMakeClientFromAddressBookAction()
{
    setTitle(localizedAppString(QStringLiteral("Import from Address Book")));
    setImageNamed(QStringLiteral("add_addressbook"));
}

INMakeClientFromAddressBookAction::~INMakeClientFromAddressBookAction() = default;

void INMakeClientFromAddressBookAction::registerAction()
{
    INWorkbenchActionRegistry::shared().registerClass(QStringLiteral("INMakeClientFromAddressBookAction"),
                                                      [](const QVariantMap &arguments) -> INWorkbenchActionPtr {
                                                          // Unlike the plain make-client action, a missing
                                                          // "client" argument means true here.
                                                          return actionForClient(arguments.value(QStringLiteral("client"), true).toBool(),
                                                                                 arguments.value(QStringLiteral("supplier")).toBool());
                                                      });
}

std::shared_ptr<INMakeClientFromAddressBookAction> INMakeClientFromAddressBookAction::actionForClient(bool isClient, bool isSupplier)
{
    auto action = std::make_shared<INMakeClientFromAddressBookAction>();
    action->setIsClient(isClient);
    action->setIsSupplier(isSupplier);
    return action;
}

QList<MOClient *> INMakeClientFromAddressBookAction::createdClients() const
{
    QList<MOClient *> clients;
    // Empty holds and deleted clients are skipped, not removed, and the rest keep the order in
    // which they were handled.
    for (const ManagedObjectHold &hold : m_createdClients)
        if (auto *client = dynamic_cast<MOClient *>(hold.get()); client && !client->isDeleted())
            clients.append(client);
    return clients;
}

MOClient *INMakeClientFromAddressBookAction::createClientFromABPerson(ManagedObjectContext &context, const ABPerson &person)
{
    // A person already linked to a client updates that client, so no duplicate is made.
    MOClient *client = INAddressBookController::clientForABPerson(person, context);
    if (!client)
        client = makeClient(context);
    INAddressBookController::updateClient(*client, person);
    // Found clients are held as well as new ones, so importing the same person twice lists that
    // client twice.
    m_createdClients.emplace_back(client);
    return client;
}

QList<MOClient *> INMakeClientFromAddressBookAction::createClientsFromAddressBook(
    ManagedObjectContext &context, const QList<ABPerson> &people, const std::function<void(int, int, const QString &)> &progress)
{
    QList<MOClient *> clients;
    // One change around the whole loop makes every person part of a single undo step.
    const INEntryChange change(context, QStringLiteral("Import from Address Book"));
    for (int index = 0; index < people.size(); ++index) {
        const ABPerson &person = people.at(index);
        // Example: for three people the callback hears (1, 3, name), (2, 3, name) and (3, 3,
        // name), each before that person is handled. The name is the first and last name joined by
        // a space.
        if (progress)
            progress(index + 1, int(people.size()),
                     QStringLiteral("%1 %2").arg(person.valueForProperty(ABPerson::kFirstNameProperty).toString(),
                                                 person.valueForProperty(ABPerson::kLastNameProperty).toString()));
        clients.append(createClientFromABPerson(context, person));
    }
    return clients;
}

void INMakeClientFromAddressBookAction::performWithWorkbench(INWorkbench &workbench)
{
    InterfaceServices *interface = workbench.services().interface;
    if (!interface || !workbench.managedObjectContext())
        return;
    m_window = std::make_unique<INAddressBookWindowController>(workbench.userDefaults(), interface->fileDialogs);
    QPointer<INWorkbench> bench(&workbench);
    std::shared_ptr<INWorkbenchAction> self = shared_from_this();
    m_window->beginSheet(workbench.window(), *interface->sheets, [self, bench](int returnCode) {
        auto *action = static_cast<INMakeClientFromAddressBookAction *>(self.get());
        // The people are read before the window is reset below; a missing window counts as nothing
        // picked.
        const QList<ABPerson> people = action->m_window ? action->m_window->selectedRecords() : QList<ABPerson>();
        // Only return code 1 with at least one person picked imports anything, and a workbench
        // closed meanwhile imports nothing.
        if (bench && returnCode == 1 && !people.isEmpty())
            action->importPeople(*bench, people);
        // The controller is reset on a later turn of the event loop, not inside its own sheet's
        // callback. The captured self keeps the action alive until then.
        QTimer::singleShot(0, [self] { static_cast<INMakeClientFromAddressBookAction *>(self.get())->m_window.reset(); });
    });
}

void INMakeClientFromAddressBookAction::importPeople(INWorkbench &workbench, const QList<ABPerson> &people)
{
    ManagedObjectContext *context = workbench.managedObjectContext();
    if (!context)
        return;
    std::unique_ptr<INProgressWindowController> progress;
    // Example: two people import with no window; three or more get a modal progress window whose
    // maximum is the number of people.
    if (people.size() >= kProgressFromPeople) {
        progress = std::make_unique<INProgressWindowController>(workbench.window());
        progress->setMaxValue(people.size());
        progress->showModalFor(workbench.window());
    }
    const QList<MOClient *> clients = createClientsFromAddressBook(*context, people, [&progress](int done, int, const QString &title) {
        if (!progress)
            return;
        progress->setCurrentValue(done);
        progress->setTitle(title);
        progress->processOwnEvents();
    });
    if (progress)
        progress->close();
    // Only a run that handled at least one person changes the selection, to the last client.
    if (!clients.isEmpty())
        workbench.selectObject(KeyValue::fromObject(clients.last()), QString::fromLatin1(INWorkbench::kClientControllerKey),
                               INSidebarRootItem::kClientsIdentifier);
}
