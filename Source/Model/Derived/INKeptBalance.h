// Each document's balance kept in its row ("keptBalance", what MOEntry::totalBalance computes), beside its
// kept gross, so that a sent document's payment status is a test of its row and the clients' status filters
// are one shallow query (Model README, "Kept balances"). A kept balance is null ("compute it") or what the
// document computes from the stored values:
// - a document whose amounts are kept anew (Derived/INKeptAmounts) keeps its balance anew, and so do the
//   documents linked to it, which subtract its open balance;
// - a save that adds, changes, moves or removes a payment keeps the balances of its documents as saved and
//   as they will be, and of the documents linked to those; one that adds, changes or removes a link, those
//   of the documents at both of its ends; one that changes a document's sent date or type, the document's
//   and those of the documents linked to it; a saved document without a balance keeps one;
// - a saved change of a document type's balance kind makes every document's kept values null, as a tax
//   rate's change does (INKeptAmounts);
// - a store with sent documents without a balance (written before balances were kept, cleared, or
//   changed by a build that does not keep them: the store makes them null then) gets them computed when
//   it opens, with their kept amounts.
// Used on the context's thread.
#pragma once

#include "Model/Derived/KeptFiguresRepair.h"
#include "Platform/Core/Error.h"

#include <QSet>

#include <functional>
#include <optional>

class ManagedObjectContext;
class ManagedObjectModel;
class MOBase;
class MOEntry;

namespace INKeptBalance {

// Called from willSave of every model object: keeps the balances its change moves.
void objectWillSave(MOBase &object);

// Keeps the balance of `document` and of every document linked to it for the save under way, each once a
// save however many of its changes ask, and again when `grossMoved`: the document's kept gross moved in
// this save (a change of its lines), and a balance computed before may have read it as kept.
void keepBalances(MOEntry &document, bool grossMoved = false);

// Whether the unsaved changes of `document`'s context may have moved the figures it keeps in its row (its
// amounts or its balance) away from what it computes: it is changed or new, a changed line, payment or
// link is of it (as saved or as it is), it is linked to a document so reached (a deleted document: by its
// links as saved), or a change reaches every document (INKeptAmounts::documentsWithUnsavedChanges, a
// document type changed).
// False where nothing is unsaved. Where it is false the kept figures stand for the document: a change
// waiting to be saved (the first save after an open waits for the store's quick check) leaves a list
// showing its other rows from their kept figures, without reading each row's lines and payments. Worked
// out once for each state of the context (its change counter), on its thread: a list asks for every row.
bool unsavedChangesReach(const MOEntry &document);
// The same for the stored rows a query reads kept figures of: the keys of the stored documents reached, and
// of the clients whose status reads one of them (their documents as saved and as they are), of a changed
// payment or changed themselves. Empty where nothing is unsaved; none where every document is reached.
std::optional<QSet<qint64>> storedDocumentsReached(ManagedObjectContext &context);
std::optional<QSet<qint64>> storedClientsReached(ManagedObjectContext &context);

// Computes and saves the balances (and amounts) of the sent documents that keep none, a
// page at a time, telling `progress` the share done (0 to 1). A store whose documents all keep theirs
// costs one count. False and *error when the store cannot be read or written.
bool computeMissing(ManagedObjectContext &context, const std::function<void(double)> &progress, Error *error);

// The repair of the sent documents without a balance: which they are, and how a page of
// them computes theirs (with their amounts); none for a model without the balance.
std::optional<KeptFiguresRepair::Repair> missingFigures(const ManagedObjectModel &model);

} // namespace INKeptBalance
