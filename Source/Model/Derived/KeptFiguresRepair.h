// Fills kept figures a store lacks (a column just added, figures cleared), a page at a time: each page is
// computed, saved and let go before the next is read, so memory stays one page however large the store.
#pragma once

#include "Platform/ObjectStore/FetchRequest.h"

#include <QList>

#include <functional>

class Error;
class ManagedObject;
class ManagedObjectContext;

namespace KeptFiguresRepair {

// Computes the kept figures of a page's objects; the number it could compute (0 ends the repair: the
// objects have no class that computes), or -1 with *error set.
using KeepPage = std::function<qsizetype(const QList<ManagedObject *> &page, Error *error)>;

// Reads what `unknown` selects (the objects still without the figure, so each saved page leaves the next
// first), `pageSize` at a time, until the count taken at the start is done.
bool keepMissing(ManagedObjectContext &context, FetchRequest unknown, int pageSize, const KeepPage &keepPage,
                 const std::function<void(double)> &progress, Error *error);

} // namespace KeptFiguresRepair
