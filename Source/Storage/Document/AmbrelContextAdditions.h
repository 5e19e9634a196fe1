// How model code reaches the database of an object-store context: the open document registered with
// the shared document controller whose main context it is, and that document's parameters. A context
// without such a document (during the open sequence, a background context) has neither.
// Main thread only.
#pragma once

class INDocumentParams;
class INPersistentDocument;
class ManagedObjectContext;

namespace AmbrelContextAdditions {

INPersistentDocument *persistentDocument(const ManagedObjectContext *context);
// Null when the context has no document or the document has no parameters.
INDocumentParams *params(const ManagedObjectContext *context);

} // namespace AmbrelContextAdditions
