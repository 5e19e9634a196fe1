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

#include <functional>
#include <optional>

class ManagedObjectContext;
class ManagedObjectModel;
class MOBase;
class MOEntry;

namespace INKeptBalance {

// Called from willSave of every model object: keeps the balances its change moves.
void objectWillSave(MOBase &object);

// Keeps the balance of `document` and of every document linked to it for the save under way.
void keepBalances(MOEntry &document);

// Computes and saves the balances (and amounts) of the sent documents that keep none, a
// page at a time, telling `progress` the share done (0 to 1). A store whose documents all keep theirs
// costs one count. False and *error when the store cannot be read or written.
bool computeMissing(ManagedObjectContext &context, const std::function<void(double)> &progress, Error *error);

// The repair of the sent documents without a balance: which they are, and how a page of
// them computes theirs (with their amounts); none for a model without the balance.
std::optional<KeptFiguresRepair::Repair> missingFigures(const ManagedObjectModel &model);

} // namespace INKeptBalance
