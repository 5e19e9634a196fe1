// The computed keys of an entity class: values that key-value coding answers without storing them
// ("isSent", "primaryName", "balancer"), each with the function that computes it on every read, an
// optional setter, and the key paths whose changes change it. Unlike derived properties they cost nothing
// until someone observes them: the dependencies are attached by key-value observing only while the key is
// observed. The same table names the stored keys whose reading or writing goes through the class (a
// default repaired on reading, a fallback value, a setter that keeps other values right and is one undo
// step). MOBase answers every key of the table through the class's virtual `computedKeys()`; a class
// keeps one table in a function-local static, immutable once built and safe to read from any thread.
//
//     const INComputedKeyTable *MOLineItem::computedKeys() const
//     {
//         static const INComputedKeyTable table = INComputedKeyTable()
//             .add("total", &MOLineItem::total, {"subtotal", "discount", "entry.rounding"})
//             .writeStored("price", &MOLineItem::setPrice);
//         return &table;
//     }
#pragma once

#include "Additions/DecimalAdditions.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/Predicates/Predicate.h"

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

// The typed argument of a setter from a key-value value; null reads as false, 0, an empty optional, a
// null string or date, or a null object.
template<class T> struct FromVariant;
template<> struct FromVariant<QVariant>
{
    static QVariant read(const QVariant &value) { return value; }
};
template<> struct FromVariant<bool>
{
    static bool read(const QVariant &value) { return value.toBool(); }
};
template<> struct FromVariant<int>
{
    static int read(const QVariant &value) { return value.toInt(); }
};
template<> struct FromVariant<QString>
{
    static QString read(const QVariant &value) { return value.isValid() ? value.toString() : QString(); }
};
template<> struct FromVariant<QDateTime>
{
    static QDateTime read(const QVariant &value) { return value.toDateTime(); }
};
template<> struct FromVariant<Decimal>
{
    static Decimal read(const QVariant &value) { return DecimalAdditions::decimalFromValue(value); }
};
template<class T> struct FromVariant<std::optional<T>>
{
    static std::optional<T> read(const QVariant &value)
    {
        if (!value.isValid() || value.isNull())
            return std::nullopt;
        if constexpr (std::is_same_v<T, Decimal>) {
            return DecimalAdditions::optionalDecimalFromValue(value);
        } else {
            return FromVariant<T>::read(value);
        }
    }
};
template<class T>
requires std::is_base_of_v<KeyValueCoding, T>
struct FromVariant<T *>
{
    static T *read(const QVariant &value) { return dynamic_cast<T *>(KeyValue::object(value)); }
};

template<class T> auto fromVariant(const QVariant &value)
{
    return FromVariant<std::remove_cvref_t<T>>::read(value);
}

} // namespace INComputedValue

class INComputedKeyTable
{
public:
    using Getter = std::function<QVariant(const MOBase &)>;
    using Setter = std::function<void(MOBase &, const QVariant &)>;

    struct Key
    {
        Getter getter; // empty for a stored key read as stored
        Setter setter; // empty: a computed key is read-only (writing it does nothing), a stored key is
                       // written as stored
        QSet<QString> affecting;
        bool stored = false; // an attribute or relationship of the model, not a key of the class
        // For queries: where a boolean computed key is true, as a predicate over stored key paths.
        PredicatePtr whenTrue;
    };

    // A computed key; a later key of the same name replaces an earlier one.
    INComputedKeyTable &add(const QString &name, Getter getter, const QStringList &affecting = {}, Setter setter = {})
    {
        m_keys.insert(name, Key { std::move(getter), std::move(setter), toSet(affecting), false, {} });
        return *this;
    }
    // The same with const member functions of the class as getter (and setter).
    template<class T, class R>
    INComputedKeyTable &add(const QString &name, R (T::*getter)() const, const QStringList &affecting = {})
    {
        return add(name, getterOf(getter), affecting);
    }
    template<class T, class R, class U, class A>
    INComputedKeyTable &add(const QString &name, R (T::*getter)() const, const QStringList &affecting,
                            void (U::*setter)(A))
    {
        return add(name, getterOf(getter), affecting, setterOf<U>(setter));
    }

    // For queries: the boolean computed key `name` (added before) is true exactly where the predicate over
    // stored key paths holds, so that its comparisons with YES and NO can run in SQL.
    INComputedKeyTable &whenTrue(const QString &name, const QString &format)
    {
        if (auto found = m_keys.find(name); found != m_keys.end() && !found->stored)
            found->whenTrue = Predicate::parse(format);
        return *this;
    }

    // A stored key whose reading goes through the class (a default repaired on read, a fallback value);
    // writing it stays the stored setter unless writeStored names one.
    INComputedKeyTable &readStored(const QString &name, Getter getter, const QStringList &affecting = {})
    {
        Key &key = storedKey(name);
        if (!key.getter && getter)
            ++m_storedReadCount;
        key.getter = std::move(getter);
        key.affecting = toSet(affecting);
        return *this;
    }
    template<class T, class R>
    INComputedKeyTable &readStored(const QString &name, R (T::*getter)() const, const QStringList &affecting = {})
    {
        return readStored(name, getterOf(getter), affecting);
    }
    // A stored key whose writing by key (bindings, scripts) goes through the class's setter, so that it
    // does what the setter does besides storing (undo as one step, refreshing other values).
    INComputedKeyTable &writeStored(const QString &name, Setter setter)
    {
        Key &key = storedKey(name);
        if (!key.setter && setter)
            ++m_storedWriteCount;
        key.setter = std::move(setter);
        return *this;
    }
    template<class U, class A> INComputedKeyTable &writeStored(const QString &name, void (U::*setter)(A))
    {
        return writeStored(name, setterOf<U>(setter));
    }

    const Key *find(const QString &name) const
    {
        const auto found = m_keys.constFind(name);
        return found == m_keys.constEnd() ? nullptr : &found.value();
    }
    // A computed key of the class (not a stored key the table reroutes).
    bool contains(const QString &name) const
    {
        const Key *key = find(name);
        return key && !key->stored;
    }
    // The value of a computed key on the object; null for a key that is not in the table.
    QVariant value(const MOBase &object, const QString &name) const
    {
        const Key *key = find(name);
        return key && key->getter ? key->getter(object) : QVariant();
    }
    QSet<QString> keyPathsAffecting(const QString &name) const
    {
        const Key *key = find(name);
        return key ? key->affecting : QSet<QString>();
    }
    // Whether reading (writing) the stored key goes through the class. Tables without such keys answer
    // at once: these are asked on every stored read and write (most tables with stored keys only write
    // them through the class).
    const Key *storedRead(const QString &name) const
    {
        if (m_storedReadCount == 0)
            return nullptr;
        const Key *key = find(name);
        return key && key->stored && key->getter ? key : nullptr;
    }
    const Key *storedWrite(const QString &name) const
    {
        if (m_storedWriteCount == 0)
            return nullptr;
        const Key *key = find(name);
        return key && key->stored && key->setter ? key : nullptr;
    }

private:
    static QSet<QString> toSet(const QStringList &list) { return QSet<QString>(list.begin(), list.end()); }

    Key &storedKey(const QString &name)
    {
        auto found = m_keys.find(name);
        if (found == m_keys.end() || !found->stored)
            found = m_keys.insert(name, Key { {}, {}, {}, true, {} });
        return found.value();
    }

    template<class T, class R> static Getter getterOf(R (T::*getter)() const)
    {
        return [getter](const MOBase &object) {
            return INComputedValue::toVariant((static_cast<const T &>(object).*getter)());
        };
    }
    template<class U, class A> static Setter setterOf(void (U::*setter)(A))
    {
        return [setter](MOBase &object, const QVariant &value) {
            (static_cast<U &>(object).*setter)(INComputedValue::fromVariant<A>(value));
        };
    }

    QHash<QString, Key> m_keys;
    // Stored keys read (written) through the class.
    int m_storedReadCount = 0;
    int m_storedWriteCount = 0;
};
