// Helpers of the placeholder tests: readable values in messages, a locale set for one test, and
// key-value records that answer custom fields.
#pragma once

#include "QtPrinters.h"
#include "Model/Scripting/AttributeValueCoding.h"
#include "Platform/KeyValue/KeyValueCoding.h"

#include <QDebug>
#include <QLocale>
#include <QVariantMap>

#include <ostream>

inline void PrintTo(const QVariant &value, std::ostream *out)
{
    QString text;
    QDebug(&text) << value;
    *out << text.toStdString();
}

// Sets the default locale for the lifetime of the object.
class ScopedLocale
{
public:
    explicit ScopedLocale(const char *name)
        : m_previous(QLocale())
    {
        QLocale::setDefault(QLocale(QLatin1String(name)));
    }
    ~ScopedLocale() { QLocale::setDefault(m_previous); }
    ScopedLocale(const ScopedLocale &) = delete;
    ScopedLocale &operator=(const ScopedLocale &) = delete;

private:
    QLocale m_previous;
};

// A record of values that also has custom fields.
class FieldRecord : public KeyValueCoding, public AttributeValueCoding
{
public:
    explicit FieldRecord(QVariantMap values = {}, QVariantMap fields = {})
        : values(std::move(values))
        , fields(std::move(fields))
    { }

    QVariant valueForKey(const QString &key) const override
    {
        return values.contains(key) ? values.value(key) : valueForUndefinedKey(key);
    }
    void setValueForKey(const QVariant &value, const QString &key) override { values.insert(key, value); }
    QVariant valueForAttributeName(const QString &name) const override { return fields.value(name); }
    void setValueForAttributeName(const QVariant &value, const QString &name) override { fields.insert(name, value); }
    QVariant variant() { return KeyValue::fromObject(this); }

    QVariantMap values;
    QVariantMap fields;
};
