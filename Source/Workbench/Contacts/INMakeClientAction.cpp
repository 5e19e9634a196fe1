/*
 * Registers and performs the command that makes one client. actionForClient sets the roles and the
 * icon, makeClient creates the numbered default client with those roles, and performWithWorkbench
 * wraps that in one named undo step and selects the result.
 */
#include "Workbench/Contacts/INMakeClientAction.h"

#include "Model/Controllers/INClientController.h"
#include "Model/Entities/MOClient.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Workbench/Actions/INWorkbenchActionRegistry.h"
#include "Workbench/Documents/INEntryChange.h"
#include "Workbench/Sidebar/INSidebarRootItem.h"
#include "Workbench/Workbench/INWorkbench.h"

void INMakeClientAction::registerAction()
{
    INWorkbenchActionRegistry::shared().registerClass(QStringLiteral("INMakeClientAction"), [](const QVariantMap &arguments) {
        // A missing "client" or "supplier" argument reads as false, so an action registered
        // without arguments makes a client with neither role.
        return actionForClient(arguments.value(QStringLiteral("client")).toBool(),
                               arguments.value(QStringLiteral("supplier")).toBool());
    });
}

std::shared_ptr<INMakeClientAction> INMakeClientAction::actionForClient(bool isClient, bool isSupplier)
{
    auto action = std::make_shared<INMakeClientAction>();
    action->setIsClient(isClient);
    action->setIsSupplier(isSupplier);
    // Only a pure supplier gets the supplier icon; a client that is also a supplier keeps the
    // client icon.
    action->setImageNamed(isSupplier && !isClient ? QStringLiteral("add_supplier") : QStringLiteral("add_client"));
    return action;
}

MOClient *INMakeClientAction::makeClient(ManagedObjectContext &context) const
{
    MOClient *client = INClientController(context).createDefaultClient(NumberTearing::TearNext);
    client->setIsClient(m_isClient);
    client->setIsSupplier(m_isSupplier);
    return client;
}

void INMakeClientAction::performWithWorkbench(INWorkbench &workbench)
{
    ManagedObjectContext *context = workbench.managedObjectContext();
    // With no database open there is nothing to make the client in.
    if (!context)
        return;
    MOClient *client = nullptr;
    {
        // The change lives only for this block, so the undo step is closed before the selection
        // changes. Its name follows the same rule as the icon.
        const INEntryChange change(*context, m_isSupplier && !m_isClient ? QStringLiteral("New Supplier")
                                                                         : QStringLiteral("New Client"));
        client = makeClient(*context);
    }
    workbench.selectObject(KeyValue::fromObject(client), QString::fromLatin1(INWorkbench::kClientControllerKey),
                           INSidebarRootItem::kClientsIdentifier);
}
