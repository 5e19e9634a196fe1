// A document's net, gross and tax kept in its row ("keptNet", "keptGross", "keptTax"), so that lists,
// sums and counts read them instead of computing each document from its lines. A kept figure is either
// null ("compute it") or equal to what the document computes from the stored values; this file says, for
// each saved change, which figures it touches (Model README, "Kept amounts"):
// - a change of a document, or an inserted, changed or deleted line of it (for a line that moved, both
//   documents): the document computes its figures again in the same save;
// - a change of anything else the amounts read (tax rules and groups, item groups, currencies, clients'
//   client groups, client groups' rules), found from the amounts' own dependency key paths, or of the
//   default client group, which taxes documents without a client: every document's figures become null
//   in the same save;
// - anything else leaves the figures alone.
// Used on the object's context thread.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/Foundation/Decimal.h"

#include <QString>

#include <QList>

#include <functional>
#include <optional>

class ManagedObject;
class ManagedObjectContext;
class MOBase;

namespace INKeptAmounts {

// Called from willSave of every model object: brings the kept figures its change touches up to date.
void objectWillSave(MOBase &object);

// The gross `document` keeps, where the save under way leaves its amounts as kept, as far as the document
// itself tells: saved with a kept gross, and no change of its own that its amounts read. A change of a line
// of it computes its figures in the same save, and its balances then (INKeptBalance), so a balance read
// from a gross kept before that is kept again after it. None otherwise (compute it from the lines).
std::optional<Decimal> standingGross(const ManagedObject &document);

// Computes and saves the figures of every document that has none (a store migrated from a model without
// them, or one whose figures a change cleared), a page of documents at a time with the context's unused
// objects released after each; `progress` hears the share done (0 to 1). False and *error when the store
// cannot be read or written.
bool computeMissing(ManagedObjectContext &context, const std::function<void(double)> &progress, Error *error);

// The documents whose amounts the context's unsaved changes may have moved away from their kept figures:
// those a save now would compute again (inserted or changed documents, the documents of inserted, changed
// or deleted lines, both of a line that moved). `everyDocument` when a change reaches every document's
// figures (a tax rule's terms): no kept figure can stand for its document then.
struct UnsavedDocuments
{
    QList<ManagedObject *> documents;
    bool everyDocument = false;
};
UnsavedDocuments documentsWithUnsavedChanges(ManagedObjectContext &context);

// Whether a saved change of `key` of an object of `entityName` can alter the amounts of documents other
// than the ones the object belongs to (the clearing rule above).
bool changeTouchesEveryDocument(const QString &entityName, const QString &key);
// The same for a change of `object`, which also tells the one parameter the amounts read (the default
// client group, INDerivedDependencies::isLookedUpInput) from the others.
bool changeTouchesEveryDocument(const ManagedObject &object, const QString &key);

} // namespace INKeptAmounts
