/*
 * Reads and writes the default object of a kind through a named context parameter. get filters out
 * a deleted object. make swaps the parameter inside will/did-change announcements of isDefault on
 * both the old and the new default. isDefaultOrBecomes promotes the asked object when there is no
 * default.
 */
#include "Model/Support/DefaultObject.h"

#include "Model/Parameters/ContextParameters.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

namespace DefaultObject {

namespace {
const QString kIsDefaultKey = QStringLiteral("isDefault");
} // namespace

ManagedObject *get(ManagedObjectContext &context, const QString &parameter)
{
    // A deleted default (not yet saved) is gone for its kind: the default reads as none until another is made.
    ManagedObject *object
        = ManagedObject::fromVariant(ContextParameters::parameterObjectValueForName(context, parameter));
    return object && !object->isDeleted() ? object : nullptr;
}

void make(ManagedObject &object, const QString &parameter)
{
    ManagedObjectContext *context = object.managedObjectContext();
    if (!context)
        return;
    ManagedObject *previous = get(*context, parameter);
    // Returning early avoids announcing a change of isDefault that did not happen.
    if (previous == &object)
        return;
    // Both will-change notes come before the parameter is written and both did-change notes after
    // it, so observers of isDefault see a consistent before and after.
    object.willChangeValueForKey(kIsDefaultKey);
    if (previous)
        previous->willChangeValueForKey(kIsDefaultKey);
    ContextParameters::setParameterObjectValue(*context, object.toVariant(), parameter);
    if (previous)
        previous->didChangeValueForKey(kIsDefaultKey);
    object.didChangeValueForKey(kIsDefaultKey);
}

bool isDefaultOrBecomes(ManagedObject &object, const QString &parameter)
{
    ManagedObjectContext *context = object.managedObjectContext();
    if (!context)
        return false;
    ManagedObject *current = get(*context, parameter);
    // An invalid or deleted object is never made the default here.
    if (!current && object.isValid() && !object.isDeleted()) {
        make(object, parameter);
        return true;
    }
    return current == &object;
}

} // namespace DefaultObject
