#include "Model/Derived/KeptFiguresRepair.h"

#include "Platform/Core/Error.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <algorithm>

bool KeptFiguresRepair::keepMissing(ManagedObjectContext &context, FetchRequest unknown, int pageSize,
                                    const KeepPage &keepPage, const std::function<void(double)> &progress,
                                    Error *error)
{
    Error readError;
    const qsizetype missing = context.countForFetchRequest(unknown, &readError);
    if (!readError.isNull())
        return Error::set(error, readError);
    unknown.fetchLimit = pageSize;
    for (qsizetype done = 0; done < missing;) {
        const QList<ManagedObject *> page = context.executeFetchRequest(unknown, &readError);
        if (!readError.isNull())
            return Error::set(error, readError);
        const qsizetype kept = keepPage(page, error);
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
