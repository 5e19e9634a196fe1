/*
 * Builds the two SendingServices presets and reads the clock. Both presets find a database's
 * sender the same way, through the persistent document that owns the context. They differ only in
 * whose interface services and defaults they take.
 */
#include "Workbench/Sending/SendingServices.h"

#include "Platform/Dispatch/DispatchClock.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Storage/Document/INPersistentDocument.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Workbench/INWorkbench.h"

QDateTime SendingServices::now() const
{
    // Falls back to the system time when there are no interface services or they have no clock, as
    // in a default-built value.
    return interface && interface->clock ? interface->clock->currentDateTime() : QDateTime::currentDateTime();
}

namespace {

INDocumentSender *senderOfDatabase(ManagedObjectContext &context)
{
    INPersistentDocument *document = INPersistentDocument::persistentDocumentForManagedObjectContext(&context);
    // A context with no persistent document gives null, which callers read as a database that
    // sends no e-mail.
    return document ? document->documentSender() : nullptr;
}

} // namespace

SendingServices SendingServices::standard()
{
    SendingServices services;
    services.interface = &InterfaceServices::standard();
    services.defaults = &UserDefaults::standard();
    services.documentSender = senderOfDatabase;
    return services;
}

SendingServices SendingServices::ofWorkbench(const INWorkbench &workbench)
{
    SendingServices services;
    services.interface = workbench.services().interface;
    services.defaults = &workbench.userDefaults();
    services.documentSender = senderOfDatabase;
    return services;
}
