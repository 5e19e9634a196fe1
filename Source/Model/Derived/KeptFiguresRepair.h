// Fills kept figures a store lacks (a column just added, figures cleared), a page at a time: each page is
// computed, saved and let go before the next is read, so memory stays one page however large the store.
// Either in one context that waits for it all (keepMissing), or a page at a time in contexts made just
// before their page is read (keepKeys), as a thread of its own does while the window saves beside it: a
// context that missed a save of another writes its figures as unknown (ManagedObjectContext::keepValues),
// so a page computed while the user changed one of its objects leaves that figure unknown, never wrong.
// Beside the window, a page's long reads (a sum over every line of the store) go to a read connection of
// their own, so that the window's reads and saves never wait for them; only the page's save takes turns
// with the window's. Used on the context's thread.
#pragma once

#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ListedRow.h"

#include <QList>

#include <functional>
#include <memory>

class Error;
class ManagedObject;
class ManagedObjectContext;
class PersistentStoreCoordinator;

namespace KeptFiguresRepair {

// Computes the kept figures of a page's objects (of `context`) in `context`; the number it could compute
// (0: the objects have no class that computes), or -1 with *error set. Sums over many rows are read in
// `reading`: `context` itself, or a context over a read connection of the same file that holds no lock of
// `context`'s store, whose objects are other objects (found by ID) and which has no pending change.
using KeepPage = std::function<qsizetype(ManagedObjectContext &context, ManagedObjectContext &reading,
                                         const QList<ManagedObject *> &page, Error *error)>;

// One kind of figure: what still lacks it, and how a page of those is computed.
struct Repair
{
    FetchRequest unknown;
    int pageSize = 500;
    KeepPage keepPage;
};

// Reads what `repair.unknown` selects (each saved page leaves the next first), a page at a time, until the
// count taken at the start is done, telling `progress` the share done (0 to 1).
bool keepMissing(ManagedObjectContext &context, Repair repair, const std::function<void(double)> &progress,
                 Error *error);

// The rows `repair.unknown` selects now, by entity and key only (no object); read best in a context of a
// read coordinator, which holds no lock of the store meanwhile. False and *error when unreadable.
bool unknownRows(ManagedObjectContext &context, const Repair &repair, QList<ListedRow> *rows, Error *error);

// Computes and saves in `context`, which has taken up every save of the store (a new one), the figures of
// those of `rows` that still lack them (a save may have given them theirs, or deleted them, since the rows
// were listed). With `reader` (one of the store's read coordinators, PersistentStoreCoordinator::
// takeReadCoordinator), the page's sums are read there, in a context made after `context` took up the
// store's saves, so they read the file as those saves left it or later. A save of another context that
// overtook the page's leaves its figures unknown, and a save that interrupted the reader's reading fails
// it: the page is then read again in `context` emptied, up to kAttempts times in all. How many it
// computed, or -1 with *error set.
constexpr int kAttempts = 3;
qsizetype keepKeys(ManagedObjectContext &context, const Repair &repair, const QList<ListedRow> &rows,
                   const std::shared_ptr<PersistentStoreCoordinator> &reader, Error *error);

} // namespace KeptFiguresRepair
