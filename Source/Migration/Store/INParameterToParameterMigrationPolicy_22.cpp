/*
 * Sets the two hooks of the parameter policy for model 22. A migrated object is written as
 * kReferencePrefix followed by its unique id, which obtainUniqueID creates when the object lacks
 * one. A parameter whose source object is gone is deleted from its context.
 */
#include "Migration/Store/INParameterToParameterMigrationPolicy_22.h"

#include "Migration/Store/INMigrationParameters.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

QString INParameterToParameterMigrationPolicy_22::referenceToCounterpart(ManagedObject &counterpart) const
{
    return INMigrationParameters::kReferencePrefix + INMigrationParameters::obtainUniqueID(counterpart);
}

void INParameterToParameterMigrationPolicy_22::referenceToNothing(ManagedObject &parameter) const
{
    parameter.managedObjectContext()->deleteObject(&parameter);
}
