/*
 * Rewrites references kept in a Parameter's "value" as source-store object URIs so that they name
 * the migrated counterpart instead. createDestinationInstances makes a first pass on each
 * parameter as soon as the base policy has made it. endEntityMapping then makes a last pass over
 * every destination Parameter not deleted, clearing references that still cannot be resolved.
 * rewriteReference resolves a URI in the source store through the manager and then looks up the
 * counterpart there. The two virtual hooks decide how a resolved reference is written and what
 * becomes of a parameter whose object is gone.
 */
#include "Migration/Store/INParameterToParameterMigrationPolicy.h"

#include "Migration/Store/INMigrationLookups.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/ManagedObjectID.h"
#include "Platform/ObjectStore/Migration/MigrationManager.h"

namespace {

const QString kParameterValue = QStringLiteral("value");

} // namespace

bool INParameterToParameterMigrationPolicy::isObjectURI(const QVariant &value)
{
    // Only a value whose type is exactly QString counts as a reference, and it must start with the
    // scheme followed by "://"; the same text held in any other type is left alone.
    return value.metaType() == QMetaType::fromType<QString>()
        && value.toString().startsWith(ManagedObjectID::kScheme + QStringLiteral("://"));
}

QString INParameterToParameterMigrationPolicy::referenceToCounterpart(ManagedObject &counterpart) const
{
    const ManagedObjectID &id = counterpart.objectID();
    // A counterpart that still has a temporary ID gets an empty reference. The first pass then
    // leaves the old URI in place, and the last pass clears it if the ID is still temporary.
    return id.isTemporaryID() ? QString() : id.uriRepresentation();
}

void INParameterToParameterMigrationPolicy::referenceToNothing(ManagedObject &parameter) const
{
    parameter.setValueForKey(QVariant(), kParameterValue);
}

void INParameterToParameterMigrationPolicy::rewriteReference(ManagedObject &parameter, MigrationManager &manager,
                                                             bool lastPass) const
{
    const QVariant value = parameter.valueForKey(kParameterValue);
    // A value that is not an object URI, or that the manager recognises as a destination-store
    // URI, is kept unchanged.
    if (!isObjectURI(value) || manager.isDestinationStoreURI(value.toString()))
        return;
    ManagedObject *object = manager.sourceObjectForURI(value.toString());
    // The source object no longer exists, so the hook handles it in either pass: this class clears
    // the value and the _22 subclass deletes the parameter.
    if (!object) {
        referenceToNothing(parameter);
        return;
    }
    ManagedObject *counterpart = manager.destinationInstanceForSourceInstance(*object);
    // The reference is empty both when the source object has no counterpart yet and when the hook
    // cannot write one.
    const QString reference = counterpart ? referenceToCounterpart(*counterpart) : QString();
    // For example, if the counterpart's mapping has not run at the first pass, the old URI stays;
    // if it still has none at the last pass, the value becomes null.
    if (!reference.isEmpty())
        parameter.setValueForKey(reference, kParameterValue);
    else if (lastPass)
        parameter.setValueForKey(QVariant(), kParameterValue);
}

bool INParameterToParameterMigrationPolicy::createDestinationInstances(ManagedObject &source,
                                                                       const EntityMapping &mapping,
                                                                       MigrationManager &manager, Error *error)
{
    if (!EntityMigrationPolicy::createDestinationInstances(source, mapping, manager, error))
        return false;
    if (ManagedObject *parameter = INMigrationLookups::instanceOf(manager, mapping, source))
        rewriteReference(*parameter, manager, false);
    return true;
}

bool INParameterToParameterMigrationPolicy::endEntityMapping(const EntityMapping &mapping, MigrationManager &manager,
                                                             Error *error)
{
    // The last pass runs only after the base policy has ended successfully.
    if (!EntityMigrationPolicy::endEntityMapping(mapping, manager, error))
        return false;
    // Parameters deleted earlier (by the _22 hook in the first pass) are skipped. The callback
    // always returns true, so the result is only the enumeration's own success.
    return manager.enumerateDestinationObjects(QStringLiteral("Parameter"), [&](ManagedObject &parameter, Error *) {
        if (!parameter.isDeleted())
            rewriteReference(parameter, manager, true);
        return true;
    }, error);
}
