// The number format and counter of clients, items or projects as one settings row: "numberFormat" and
// "counter" read and write the database parameters "INNumberFormat<key>" and "INCounter<key>" (the key
// being "Item", "Client" or "Project"); "label" is the key's localised name. Main thread only.
#pragma once

#include "Platform/KeyValue/KeyValueCoding.h"

class INProxyParams;

class INPreferenceFormatterItemProxy : public KeyValueCoding
{
public:
    INPreferenceFormatterItemProxy(QString composeKey, INProxyParams *params);

    const QString &composeKey() const { return m_composeKey; }

    QVariant valueForKey(const QString &key) const override;
    void setValueForKey(const QVariant &value, const QString &key) override;

private:
    // The parameter behind a key, empty for a key that has none.
    QString parameterName(const QString &key) const;

    QString m_composeKey;
    INProxyParams *m_params;
};
