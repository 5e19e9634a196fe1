/*
 * Inserts a new client set up as a client but not a supplier, in the context's default client
 * group, and tears the next number for it at once only when asked to by TearNext.
 */
#include "Model/Controllers/INClientController.h"

#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientGroup.h"
#include "Model/Numbering/INNumberRoll.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

INClientController::INClientController(ManagedObjectContext &context)
    : m_context(context)
{ }

MOClient *INClientController::createDefaultClient(NumberTearing tearing)
{
    auto *client = m_context.insertNewObject<MOClient>(QString::fromLatin1(MOClient::kEntityName));
    client->setIsClient(true);
    client->setIsSupplier(false);
    client->setClientGroup(MOClientGroup::defaultClientGroupInManagedObjectContext(m_context));
    if (tearing == NumberTearing::TearNext)
        INNumberRoll::assignNextNumberToEntity(*client);
    return client;
}
