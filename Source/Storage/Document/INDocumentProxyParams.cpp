/*
 * Passes each parameter read and write straight to an INProxyParams built over the context it is
 * given.
 */
#include "Storage/Document/INDocumentProxyParams.h"

INDocumentProxyParams::INDocumentProxyParams(ManagedObjectContext &context)
    : m_proxy(&context)
{ }

QVariant INDocumentProxyParams::valueForKey(const QString &key) const
{
    return m_proxy.valueForKey(key);
}

void INDocumentProxyParams::setValueForKey(const QVariant &value, const QString &key)
{
    m_proxy.setValueForKey(value, key);
}
