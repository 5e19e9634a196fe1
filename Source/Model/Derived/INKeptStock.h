// Each item's stock left kept in its row ("keptStockLeft"), so that the inventory's "In Stock" and "Sold
// out" and its order by stock read one column rather than every booking and line (Model README). A kept
// figure is null ("compute it") or what the item computes from the stored values:
// - a save that books, changes or removes stock, or adds, changes, moves or removes a line, or changes a
//   document's sent date or type, moves the saved figure of each item these reach by what they add and
//   take away (each line's and booking's share as saved and as it will be), in that save, at its first
//   willSave (no willSave changes what the figures read); a saved item without a figure has it computed
//   from the rows first. A save of 80,000 bookings costs one pass over them, no query per item;
// - a saved change of a document type's stock modifier makes every item's figure null in the same save;
// - a store that has items without a figure (written before figures were kept, or cleared, or changed by a
//   build that does not keep them: the store makes them null then) gets them computed when it opens.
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

namespace INKeptStock {

// Called from willSave of every model object: the first call of a save brings the figures its changes
// move up to date.
void objectWillSave(MOBase &object);

// The keys of the stored items whose figure the unsaved changes of `context` move (as a save now would):
// a list judging its other rows by their saved figures (a read of the store elsewhere, its filter "In
// Stock") judges these here. Empty where nothing is unsaved; none where the changes reach every item (a
// type's stock modifier) or are more than a user's edit makes. Worked out once for each state of the
// context (its change counter), on its thread: a list asks for every row.
std::optional<QSet<qint64>> storedItemsReached(ManagedObjectContext &context);

// Computes and saves the figures of the items that have none, a page at a time, telling `progress` the
// share done (0 to 1). A store whose items all have one costs one count. False and *error when the store
// cannot be read or written.
bool computeMissing(ManagedObjectContext &context, const std::function<void(double)> &progress, Error *error);

// The repair of the items without a figure: which they are, and how a page of them computes theirs; none
// for a model without the figure.
std::optional<KeptFiguresRepair::Repair> missingFigures(const ManagedObjectModel &model);

} // namespace INKeptStock
