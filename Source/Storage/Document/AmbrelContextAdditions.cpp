/*
 * Goes from an object-store context to its open document through INPersistentDocument's lookup,
 * and from that document to its parameters and window; a context without a document yields null
 * for both.
 */
#include "Storage/Document/AmbrelContextAdditions.h"

#include "Storage/Document/INDocumentProxyParams.h"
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

std::unique_ptr<INDocumentParams> newParams(ManagedObjectContext &context)
{
    // Made fresh on each call rather than looked up, so it works before the context has a
    // document.
    return std::make_unique<INDocumentProxyParams>(context);
}

QObject *window(const ManagedObjectContext *context)
{
    INPersistentDocument *document = persistentDocument(context);
    return document ? document->window() : nullptr;
}

} // namespace AmbrelContextAdditions
