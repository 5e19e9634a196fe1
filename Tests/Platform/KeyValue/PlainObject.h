// A plain key-value object for tests: a map of values, with a count of the undefined keys asked for.
#pragma once

#include "Platform/KeyValue/KeyValueCoding.h"

#include <QVariantMap>

class PlainObject : public KeyValueCoding
{
public:
    explicit PlainObject(QVariantMap values = {}) : m_values(std::move(values)) {}

    QVariant valueForKey(const QString &key) const override
    {
        const auto found = m_values.constFind(key);
        return found == m_values.cend() ? valueForUndefinedKey(key) : found.value();
    }

    void setValueForKey(const QVariant &value, const QString &key) override
    {
        if (m_values.contains(key))
            m_values.insert(key, value);
        else
            setValueForUndefinedKey(value, key);
    }

    QVariant valueForUndefinedKey(const QString &key) const override
    {
        ++undefinedReads;
        return KeyValueCoding::valueForUndefinedKey(key);
    }

    QVariant variant() { return KeyValue::fromObject(this); }
    void set(const QString &key, const QVariant &value) { m_values.insert(key, value); }

    mutable int undefinedReads = 0;

private:
    QVariantMap m_values;
};
