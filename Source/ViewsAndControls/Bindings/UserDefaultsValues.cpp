/*
 * Forwards key-value coding to a UserDefaults store, wrapping each write in change notifications
 * so bindings follow it.
 */
#include "ViewsAndControls/Bindings/UserDefaultsValues.h"

UserDefaultsValues::UserDefaultsValues(UserDefaults &defaults)
    : m_defaults(defaults)
{ }

UserDefaultsValues &UserDefaultsValues::shared()
{
    // Created on first use over the standard defaults.
    static UserDefaultsValues values(UserDefaults::standard());
    return values;
}

QVariant UserDefaultsValues::valueForKey(const QString &key) const
{
    return m_defaults.value(key);
}

void UserDefaultsValues::setValueForKey(const QVariant &value, const QString &key)
{
    willChangeValueForKey(key);
    // An invalid value removes the stored setting.
    if (value.isValid())
        m_defaults.setValue(value, key);
    else
        m_defaults.removeValue(key);
    didChangeValueForKey(key);
}
