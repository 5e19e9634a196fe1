#include "Storage/Document/AmbrelContextAdditions.h"

#include "Storage/Document/INPersistentDocument.h"

namespace AmbrelContextAdditions {

INPersistentDocument *persistentDocument(const ManagedObjectContext *context)
{
    return INPersistentDocument::persistentDocumentForManagedObjectContext(context);
}

INDocumentParams *params(const ManagedObjectContext *context)
{
    INPersistentDocument *document = persistentDocument(context);
    return document ? document->params() : nullptr;
}

} // namespace AmbrelContextAdditions
