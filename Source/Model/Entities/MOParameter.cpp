#include "Model/Entities/MOParameter.h"

#include "Model/Derived/INDerivedDependencies.h"
#include "Model/ModelLog.h"
#include "Model/Sync/ContextSync.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

QString MOParameter::name() const
{
    return stringValue(QStringLiteral("name"));
}

void MOParameter::setName(const QString &value)
{
    setStringValue(value, QStringLiteral("name"));
}

QVariant MOParameter::value() const
{
    return valueForKey(QStringLiteral("value"));
}

void MOParameter::setValue(const QVariant &value)
{
    setValueForKey(value, QStringLiteral("value"));
}

const QString MOParameter::kReferencePrefix = QStringLiteral("uuid://");

QVariant MOParameter::objectValueForParameter(const MOParameter *parameter)
{
    if (!parameter)
        return {};
    const QVariant stored = parameter->value();
    // Only a string with the prefix counts as a reference; any other type, or a string without it,
    // is returned as stored.
    if (stored.metaType() != QMetaType::fromType<QString>() || !stored.toString().startsWith(kReferencePrefix))
        return stored;
    // A parameter outside a context cannot resolve its reference, so it reads as null rather than
    // as the raw string.
    ManagedObjectContext *context = parameter->managedObjectContext();
    if (!context)
        return {};
    Error error;
    ManagedObject *object
        = ContextSync::objectForUniqueID(*context, stored.toString().mid(kReferencePrefix.size()), &error);
    // A lookup error is only logged; the caller still gets null when no object came back.
    if (!error.isNull())
        ModelLog::error(QStringLiteral("Error: %1").arg(error.toString()));
    return object ? object->toVariant() : QVariant();
}

void MOParameter::setObjectValueForParameter(const QVariant &value, MOParameter *parameter)
{
    if (!parameter)
        return;
    // Only a value that holds a managed object is rewritten as the prefix plus its unique id;
    // anything else is stored unchanged.
    if (const ManagedObject *object = ManagedObject::fromVariant(value))
        parameter->setValue(kReferencePrefix + SPManagedObject::uniqueIDOfObject(object));
    else
        parameter->setValue(value);
}

QVariant MOParameter::objectValue() const
{
    return objectValueForParameter(this);
}

void MOParameter::setObjectValue(const QVariant &value)
{
    setObjectValueForParameter(value, this);
}

void MOParameter::invalidateDependentValue(int slot)
{
    MOBase::invalidateDependentValue(slot);
    ManagedObjectContext *context = managedObjectContext();
    // The base call clears this slot's own dependents; the whole index is cleared only when the
    // value is a looked-up input.
    if (context && INDerivedDependencies::isLookedUpInput(*this, QStringLiteral("value")))
        context->dependencyIndex().invalidateAll();
}
