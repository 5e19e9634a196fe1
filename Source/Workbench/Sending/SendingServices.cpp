#include "Workbench/Sending/SendingServices.h"

#include "Platform/Dispatch/DispatchClock.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Storage/Document/INPersistentDocument.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"

QDateTime SendingServices::now() const
{
    return interface && interface->clock ? interface->clock->currentDateTime() : QDateTime::currentDateTime();
}

SendingServices SendingServices::standard()
{
    SendingServices services;
    services.interface = &InterfaceServices::standard();
    services.defaults = &UserDefaults::standard();
    services.documentSender = [](ManagedObjectContext &context) -> INDocumentSender * {
        INPersistentDocument *document = INPersistentDocument::persistentDocumentForManagedObjectContext(&context);
        return document ? document->documentSender() : nullptr;
    };
    return services;
}
