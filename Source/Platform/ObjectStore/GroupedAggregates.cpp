/*
 * Looks up the request's entity in the model of the context's coordinator, then passes grouping
 * and summing to QueryExecutor. A context without a coordinator gets the same result as an unknown
 * entity name: no groups and an UnknownEntity error.
 */
#include "Platform/ObjectStore/GroupedAggregates.h"

#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/ObjectStoreError.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/QueryExecutor.h"

QList<FetchedGroup> groupedAggregatesForFetchRequest(ManagedObjectContext &context, const FetchRequest &request,
                                                     const QStringList &groupKeyPaths, const QStringList &sumKeyPaths,
                                                     Error *error)
{
    const PersistentStoreCoordinator *coordinator = context.persistentStoreCoordinator();
    const EntityDescription *entity = coordinator ? coordinator->model().entity(request.entityName) : nullptr;
    if (!entity) {
        Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::UnknownEntity,
                   QStringLiteral("There is no entity named \"%1\".").arg(request.entityName));
        // No groups, so callers must check *error to tell this case from a request that matched
        // nothing.
        return {};
    }
    return QueryExecutor(context, request, *entity).groupedAggregate(groupKeyPaths, sumKeyPaths, error);
}
