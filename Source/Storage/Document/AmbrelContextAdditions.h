// How model code reaches the database of an object-store context: the open document registered with
// the shared document controller whose main context it is, and that document's parameters. A context
// without such a document (during the open sequence, a background context) has neither.
// Main thread only.
#pragma once

#include <memory>

class INDocumentParams;
class INPersistentDocument;
class ManagedObjectContext;
class QObject;

namespace AmbrelContextAdditions {

INPersistentDocument *persistentDocument(const ManagedObjectContext *context);
// Null when the context has no document or the document has no parameters.
INDocumentParams *params(const ManagedObjectContext *context);
// New parameters over the context, owned by the caller: for a context that has no document yet (a
// database being made, an import).
std::unique_ptr<INDocumentParams> newParams(ManagedObjectContext &context);
// The window that shows the context's database (a QWidget the user interface set on the document), or null.
QObject *window(const ManagedObjectContext *context);

} // namespace AmbrelContextAdditions
