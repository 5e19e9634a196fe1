/*
 * Presents the number format and counter of one numbered kind as a row of settings. "numberFormat"
 * and "counter" map to database parameters whose names are a prefix from INNumberRoll plus the
 * compose key; "label" is the compose key localised. Any other key, or a proxy without parameters,
 * goes to the undefined-key handlers.
 */
#include "Workbench/Settings/INPreferenceFormatterItemProxy.h"

#include "Model/Numbering/INNumberRoll.h"
#include "Model/Parameters/INProxyParams.h"
#include "Platform/Foundation/StringTables.h"

INPreferenceFormatterItemProxy::INPreferenceFormatterItemProxy(QString composeKey, INProxyParams *params)
    : m_composeKey(std::move(composeKey))
    , m_params(params)
{ }

QString INPreferenceFormatterItemProxy::parameterName(const QString &key) const
{
    // For example, the compose key "Item" with the key "counter" gives
    // INNumberRoll::kCounterParameterPrefix followed by "Item".
    if (key == QLatin1String("counter"))
        return INNumberRoll::kCounterParameterPrefix + m_composeKey;
    if (key == QLatin1String("numberFormat"))
        return INNumberRoll::kFormatParameterPrefix + m_composeKey;
    return {};
}

QVariant INPreferenceFormatterItemProxy::valueForKey(const QString &key) const
{
    // Read-only: setValueForKey has no case for "label", so writing it goes to the undefined-key
    // handler.
    if (key == QLatin1String("label"))
        return localizedAppString(m_composeKey);
    const QString name = parameterName(key);
    return name.isEmpty() || !m_params ? valueForUndefinedKey(key) : m_params->valueForKey(name);
}

void INPreferenceFormatterItemProxy::setValueForKey(const QVariant &value, const QString &key)
{
    const QString name = parameterName(key);
    if (name.isEmpty() || !m_params)
        setValueForUndefinedKey(value, key);
    else
        m_params->setValueForKey(value, name);
}
