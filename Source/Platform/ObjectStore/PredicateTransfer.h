// A predicate whose constants hold objects of one context (a list's filter: "entryType == %@"), carried to
// a context on another thread: the objects go as their IDs, and come back as that context's objects for
// the same IDs, so that its store can judge the predicate in SQL as the first context's store would.
#pragma once

#include "Platform/Predicates/Predicate.h"

#include <optional>

class ManagedObjectContext;

namespace PredicateTransfer {

// The predicate with each object in its constants replaced by the object's ID; run on the objects'
// thread. Nothing when an object has no stored counterpart (a new object with a temporary ID): another
// context could not tell it. A null predicate stays null.
std::optional<PredicatePtr> withObjectIDs(const PredicatePtr &predicate);
// The predicate with each ID that withObjectIDs put in replaced by `context`'s object for it (read on
// first use); run on `context`'s thread.
PredicatePtr withObjectsOf(const PredicatePtr &predicate, ManagedObjectContext &context);

} // namespace PredicateTransfer
