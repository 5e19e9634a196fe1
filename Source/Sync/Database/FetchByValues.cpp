/*
 * Splits the values into slices of kValuesPerFetch and runs one IN fetch per slice, joining the
 * results. An empty list runs no fetch and gives an empty result.
 */
#include "Sync/Database/FetchByValues.h"

#include "Platform/Core/Error.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/SaveWriteScope.h"
#include "Platform/Predicates/Predicate.h"

namespace {

// Values one statement looks up: well inside what one SQL statement takes.
constexpr qsizetype kValuesPerFetch = 1000;

} // namespace

QList<ManagedObject *> fetchWhereKeyIsOneOf(ManagedObjectContext &context, const QString &entityName, const QString &key,
                                            const QStringList &values, Error *error)
{
    QList<ManagedObject *> found;
    const std::function<void()> turn = SaveWriteScope::turnOf(context);
    for (qsizetype first = 0; first < values.size(); first += kValuesPerFetch) {
        // The turn runs before every batch but the first: 2500 values give batches starting at 0,
        // 1000 and 2000, with turns before the second and third.
        if (turn && first > 0)
            turn();
        const FetchRequest request(entityName, Predicate::parse(QStringLiteral("%K IN %@"),
                                                                { key, QVariant(values.mid(first, kValuesPerFetch)) }));
        Error batchError;
        found += context.executeFetchRequest(request, &batchError);
        // Each batch gets a fresh Error, so a later failure overwrites an earlier one. *error is
        // left untouched when every batch succeeds.
        if (!batchError.isNull() && error)
            *error = batchError;
    }
    return found;
}
