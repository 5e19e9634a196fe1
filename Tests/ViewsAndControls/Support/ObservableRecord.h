// A plain observable object for control tests: values by key, change notifications, and a count of the
// writes each key received.
#pragma once

#include "Platform/KeyValue/KeyValueObserving.h"

#include <QHash>
#include <QVariantMap>

class ObservableRecord : public KeyValueObservable
{
public:
    explicit ObservableRecord(QVariantMap values = {})
        : m_values(std::move(values))
    { }

    QVariant valueForKey(const QString &key) const override { return m_values.value(key); }
    void setValueForKey(const QVariant &value, const QString &key) override
    {
        willChangeValueForKey(key);
        m_values.insert(key, value);
        ++m_writes[key];
        didChangeValueForKey(key);
    }
    int writes(const QString &key) const { return m_writes.value(key); }

private:
    QVariantMap m_values;
    QHash<QString, int> m_writes;
};
