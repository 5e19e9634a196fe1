/*
 * Exposes a context's parameters through key-value coding. The context is held in a QPointer
 * guarded by a mutex, so it can be replaced from another thread.
 */
#include "Model/Parameters/INProxyParams.h"

#include "Model/Parameters/ContextParameters.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

INProxyParams::INProxyParams(ManagedObjectContext *context)
    : m_context(context)
{ }

ManagedObjectContext *INProxyParams::managedObjectContext() const
{
    std::lock_guard lock(m_mutex);
    return m_context.data();
}

void INProxyParams::setManagedObjectContext(ManagedObjectContext *context)
{
    std::lock_guard lock(m_mutex);
    m_context = context;
}

QVariant INProxyParams::valueForKey(const QString &key) const
{
    // The pointer is read under the lock, and the parameter is then read without it. Without a
    // context, reads give null and writes are dropped.
    ManagedObjectContext *context = managedObjectContext();
    return context ? ContextParameters::parameterObjectValueForName(*context, key) : QVariant();
}

void INProxyParams::setValueForKey(const QVariant &value, const QString &key)
{
    if (ManagedObjectContext *context = managedObjectContext())
        ContextParameters::setParameterObjectValue(*context, value, key);
}
