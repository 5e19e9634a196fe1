// The computed keys of an entity class: values that key-value coding answers without storing them
// ("isSent", "total", "balancer"), each with the function that computes it on every read and the key
// paths whose changes change it. Unlike derived properties they cost nothing until someone observes
// them: the dependencies are attached by key-value observing only while the key is observed. A class
// keeps one table in a function-local static; immutable once built, safe to read from any thread.
//
//     const INComputedKeyTable &MOLineItem::computedKeys()
//     {
//         static const INComputedKeyTable table = INComputedKeyTable()
//             .add("total", &MOLineItem::total, {"subtotal", "discount", "entry.rounding"});
//         return table;
//     }
#pragma once

#include "Platform/Foundation/Decimal.h"
#include "Platform/KeyValue/KeyValueCoding.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <optional>
#include <type_traits>

class MOBase;

namespace INComputedValue {

// The key-value form of the typed results of business rules (see KeyValueCoding.h): an empty optional,
// a null string or date and a null object read as null.
inline QVariant toVariant(const QVariant &value)
{
    return value;
}
inline QVariant toVariant(bool value)
{
    return value;
}
inline QVariant toVariant(int value)
{
    return qint64(value);
}
inline QVariant toVariant(unsigned value)
{
    return qint64(value);
}
inline QVariant toVariant(qint64 value)
{
    return value;
}
inline QVariant toVariant(const QString &value)
{
    return value.isNull() ? QVariant() : QVariant(value);
}
inline QVariant toVariant(const QDateTime &value)
{
    return value.isValid() ? QVariant(value) : QVariant();
}
inline QVariant toVariant(const Decimal &value)
{
    return value.isNaN() ? QVariant() : QVariant::fromValue(value);
}
template<class T> QVariant toVariant(const std::optional<T> &value)
{
    return value ? toVariant(*value) : QVariant();
}
template<class T>
requires std::is_base_of_v<KeyValueCoding, T> QVariant toVariant(T *object)
{
    return KeyValue::fromObject(const_cast<std::remove_const_t<T> *>(object));
}
template<class T>
requires std::is_base_of_v<KeyValueCoding, T> QVariant toVariant(const QList<T *> &objects)
{
    QVariantList list;
    list.reserve(objects.size());
    for (T *object : objects)
        list.append(toVariant(object));
    return list;
}

} // namespace INComputedValue

class INComputedKeyTable
{
public:
    using Getter = std::function<QVariant(const MOBase &)>;

    // A later key of the same name replaces an earlier one.
    INComputedKeyTable &add(const QString &name, Getter getter, const QStringList &affecting = {})
    {
        m_keys.insert(name, Key { std::move(getter), QSet<QString>(affecting.begin(), affecting.end()) });
        return *this;
    }
    // The same with a const member function of the class as the getter.
    template<class T, class R>
    INComputedKeyTable &add(const QString &name, R (T::*getter)() const, const QStringList &affecting = {})
    {
        return add(
            name,
            [getter](const MOBase &object) {
                return INComputedValue::toVariant((static_cast<const T &>(object).*getter)());
            },
            affecting);
    }

    bool contains(const QString &name) const { return m_keys.contains(name); }
    // The value of the key on the object; null for a key that is not in the table.
    QVariant value(const MOBase &object, const QString &name) const
    {
        const auto found = m_keys.constFind(name);
        return found == m_keys.constEnd() ? QVariant() : found->getter(object);
    }
    QSet<QString> keyPathsAffecting(const QString &name) const { return m_keys.value(name).affecting; }

private:
    struct Key
    {
        Getter getter;
        QSet<QString> affecting;
    };
    QHash<QString, Key> m_keys;
};
