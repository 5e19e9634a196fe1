// "New Client from Address Book..." and the clients pane's "Import from Address Book": the people of the
// chosen address book (a vCard file or folder, chosen in the sheet "AddressBookWindow" and kept for the
// next time) listed for the user to pick; each picked person becomes a client with the action's roles,
// or updates the client already linked to it, all as one undo step (with progress from three people on),
// the last of them shown selected. Made once per workbench and reused; main thread only.
#pragma once

#include "Platform/ObjectStore/ManagedObjectHold.h"
#include "Workbench/Contacts/INMakeClientAction.h"

#include <QList>

#include <functional>
#include <vector>

class ABPerson;
class INAddressBookWindowController;

class INMakeClientFromAddressBookAction : public INMakeClientAction
{
public:
    // From three people on the import shows progress.
    static constexpr int kProgressFromPeople = 3;

    INMakeClientFromAddressBookAction();
    ~INMakeClientFromAddressBookAction() override;

    // Registers "INMakeClientFromAddressBookAction" (arguments "client", "supplier"; a client when the
    // arguments do not say).
    static void registerAction();
    static std::shared_ptr<INMakeClientFromAddressBookAction> actionForClient(bool isClient, bool isSupplier);

    void performWithWorkbench(INWorkbench &workbench) override;
    // The sheet of the current run (for tests).
    INAddressBookWindowController *windowController() const { return m_window.get(); }

    // The clients made or updated for the people, in order, as one undo step; `progress` hears of each
    // person (done, total, name).
    QList<MOClient *> createClientsFromAddressBook(ManagedObjectContext &context, const QList<ABPerson> &people,
                                                   const std::function<void(int, int, const QString &)> &progress = {});
    // The client linked to the person, updated, or a new one with the action's roles.
    MOClient *createClientFromABPerson(ManagedObjectContext &context, const ABPerson &person);
    // Every client the action made or found, in order.
    QList<MOClient *> createdClients() const;

private:
    void importPeople(INWorkbench &workbench, const QList<ABPerson> &people);

    std::unique_ptr<INAddressBookWindowController> m_window;
    std::vector<ManagedObjectHold> m_createdClients;
};
