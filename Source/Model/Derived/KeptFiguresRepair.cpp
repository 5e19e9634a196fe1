#include "Model/Derived/KeptFiguresRepair.h"

#include "Platform/Core/Error.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectID.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/Predicates/Predicate.h"

#include <algorithm>

bool KeptFiguresRepair::keepMissing(ManagedObjectContext &context, Repair repair,
                                    const std::function<void(double)> &progress, Error *error)
{
    Error readError;
    const qsizetype missing = context.countForFetchRequest(repair.unknown, &readError);
    if (!readError.isNull())
        return Error::set(error, readError);
    repair.unknown.fetchLimit = repair.pageSize;
    for (qsizetype done = 0; done < missing;) {
        const QList<ManagedObject *> page = context.executeFetchRequest(repair.unknown, &readError);
        if (!readError.isNull())
            return Error::set(error, readError);
        const qsizetype kept = repair.keepPage(context, context, page, error);
        if (kept < 0)
            return false;
        if (kept == 0)
            return true;
        if (!context.save(error))
            return false;
        context.releaseUnusedObjects();
        done += kept;
        if (progress)
            progress(std::min(1.0, double(done) / double(missing)));
    }
    return true;
}

bool KeptFiguresRepair::unknownRows(ManagedObjectContext &context, const Repair &repair, QList<ListedRow> *rows,
                                    Error *error)
{
    FetchRequest keys = repair.unknown;
    // Rows as keys: no object is made for them here.
    keys.fetchBatchSize = repair.pageSize;
    Error readError;
    *rows = context.fetchListedRows(keys, &readError);
    if (!readError.isNull())
        return Error::set(error, readError);
    // Rows SQL could not settle alone come as objects of `context`, which may go before the rows are used.
    for (ListedRow &row : *rows) {
        if (row.object) {
            const ManagedObjectID id = row.object->objectID();
            row.entity = id.isTemporaryID() ? nullptr : id.entity();
            row.key = id.key();
            row.object = nullptr;
        }
    }
    return true;
}

qsizetype KeptFiguresRepair::keepKeys(ManagedObjectContext &context, const Repair &repair,
                                      const QList<ListedRow> &rows,
                                      const std::shared_ptr<PersistentStoreCoordinator> &reader, Error *error)
{
    const std::shared_ptr<PersistentStoreCoordinator> coordinator = context.sharedCoordinator();
    const QString store = coordinator->storeIdentifier();
    for (int attempt = 1;; ++attempt) {
        QList<ManagedObject *> listed;
        listed.reserve(rows.size());
        for (const ListedRow &row : rows) {
            if (row.entity)
                listed.append(context.objectWithID(ManagedObjectID(row.entity, store, row.key, false)));
        }
        context.loadFaults(listed);
        const auto stillUnknown = [&repair](const ManagedObject *object) {
            // A fault left unread lost its row.
            return !object->isFault() && (!repair.unknown.predicate || repair.unknown.predicate->evaluate(object));
        };
        QList<ManagedObject *> page;
        for (ManagedObject *object : std::as_const(listed)) {
            if (object && stillUnknown(object))
                page.append(object);
        }
        if (page.isEmpty())
            return 0;
        qsizetype kept = 0;
        bool interrupted = false;
        if (reader) {
            // Made after `context` took up the store's saves: it reads what they left, or later.
            ManagedObjectContext reading(ManagedObjectContext::ConcurrencyType::PrivateQueue);
            reading.setPersistentStoreCoordinator(reader);
            const std::pair<qint64, qint64> before = reader->readMark();
            reading.performAndWait([&] { kept = repair.keepPage(context, reading, page, error); });
            interrupted = reader->readMark() != before;
        } else {
            kept = repair.keepPage(context, context, page, error);
        }
        if (kept < 0) {
            // A save of the window interrupted the reading (the reader gives way to the writer): read again.
            if (!interrupted || attempt == kAttempts)
                return -1;
            Error::set(error, Error());
        } else {
            if (kept == 0)
                return 0;
            if (!context.save(error))
                return -1;
            // A save of another context between this page's reading and its save made it write its figures
            // as unknown: read it again from the store as it is now, a few times.
            if (attempt == kAttempts || std::none_of(page.cbegin(), page.cend(), stillUnknown))
                return kept;
        }
        context.reset();
        context.setPersistentStoreCoordinator(coordinator);
    }
}
