/*
 * Drives an apply through the subclass's steps: first every inserted object is created, then the
 * inserted objects' values, then the updates, then the deletions. The between-objects turn runs
 * after each one, and didApplyChangeSet finishes (and saves) the apply. A false from that hook, or
 * a std::exception thrown by any step or hook, leads to the log line and didFailToApplyChangeSet,
 * and the failure goes to *error.
 */
#include "Sync/Database/SPDatabaseAdapter.h"

#include "Platform/Core/GenericException.h"
#include "Sync/SyncLog.h"

#include <exception>

bool SPDatabaseAdapter::applyChangeSet(const SPChangeSet &changeSet, SPApplyResult *result, Error *error)
{
    SPApplyResult local;
    // Without a caller's result the hooks fill a local one, so didApplyChangeSet always gets a
    // valid pointer.
    SPApplyResult &applied = result ? *result : local;
    willApplyChangeSet(changeSet);
    // Fetched once per apply; an empty function makes each turn do nothing.
    const std::function<void()> turn = turnBetweenObjects();
    const auto turned = [&turn] {
        if (turn)
            turn();
    };
    Error failure;
    try {
        for (auto it = changeSet.insertedObjects().cbegin(); it != changeSet.insertedObjects().cend(); ++it) {
            insertNewObjectWithID(it.key());
            turned();
        }
        // The values once every new object exists, so to-one values among them resolve.
        for (auto it = changeSet.insertedObjects().cbegin(); it != changeSet.insertedObjects().cend(); ++it) {
            updateValues(it.value(), it.key());
            turned();
        }
        for (auto it = changeSet.updatedObjects().cbegin(); it != changeSet.updatedObjects().cend(); ++it) {
            updateValues(it.value(), it.key());
            turned();
        }
        for (const QString &uniqueID : changeSet.deletedObjects()) {
            deleteObjectWithID(uniqueID);
            turned();
        }
        // Only a true return skips the failure path; on false, failure holds what the hook set.
        if (didApplyChangeSet(changeSet, &applied, &failure))
            return true;
    } catch (const std::exception &exception) {
        failure = Error(QStringLiteral("Sync"), 0,
                        QStringLiteral("The changes of another device could not be applied: %1")
                            .arg(QString::fromUtf8(exception.what())));
    }
    SyncLog::error(QStringLiteral("Did fail to apply changeset %1").arg(changeSet.description()));
    didFailToApplyChangeSet(changeSet);
    return Error::set(error, failure);
}
