// Keys an entity class computes rather than stores ("primaryName", "isDefault", "grossPrice"), so that
// key paths of layouts, predicates, bindings and scripts reach them like stored values. A class keeps one
// table, built once on first use; `WithComputedKeys` puts the table between the class and its base.
// The table is immutable once built and safe to read from any thread; objects follow their context's.
//
//     class MOUnit : public WithComputedKeys<MOUnit, MOBase> { static const ComputedKeys<MOUnit> &computedKeys(); };
//     keys.add("isInUse", [](const MOUnit &u) { return u.isInUse(); }, {"items", "lineItems1"});
#pragma once

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

template<class T> class ComputedKeys
{
public:
    using Getter = std::function<QVariant(const T &)>;
    using Setter = std::function<void(T &, const QVariant &)>;

    struct Key
    {
        Getter getter;
        Setter setter; // empty: the key is read-only and writing it does nothing
        QSet<QString> affectingKeyPaths;
        bool replacesStored = false;
    };

    ComputedKeys &add(const QString &key, Getter getter, const QStringList &affecting = {}, Setter setter = {})
    {
        m_keys.insert(
            key,
            Key { std::move(getter), std::move(setter), QSet<QString>(affecting.begin(), affecting.end()), false });
        return *this;
    }
    // A stored attribute or relationship whose reading goes through the class (a default repaired on
    // read, a fallback value); writing it stays the stored setter.
    ComputedKeys &replaceStored(const QString &key, Getter getter, const QStringList &affecting = {})
    {
        add(key, std::move(getter), affecting);
        m_keys[key].replacesStored = true;
        m_replaced.insert(key);
        return *this;
    }

    const Key *find(const QString &key) const
    {
        const auto it = m_keys.constFind(key);
        return it == m_keys.constEnd() ? nullptr : &it.value();
    }
    bool replaces(const QString &key) const { return !m_replaced.isEmpty() && m_replaced.contains(key); }

private:
    QHash<QString, Key> m_keys;
    QSet<QString> m_replaced;
};

// T provides `static const ComputedKeys<T> &computedKeys()`.
template<class T, class Base> class WithComputedKeys : public Base
{
public:
    QVariant valueForKey(const QString &key) const override
    {
        const ComputedKeys<T> &keys = T::computedKeys();
        if (keys.replaces(key))
            return keys.find(key)->getter(self());
        return Base::valueForKey(key);
    }

    QVariant valueForUndefinedKey(const QString &key) const override
    {
        if (const auto *computed = T::computedKeys().find(key))
            return computed->getter(self());
        return Base::valueForUndefinedKey(key);
    }

    void setValueForUndefinedKey(const QVariant &value, const QString &key) override
    {
        if (const auto *computed = T::computedKeys().find(key)) {
            if (computed->setter)
                computed->setter(static_cast<T &>(*this), value);
            return;
        }
        Base::setValueForUndefinedKey(value, key);
    }

    QSet<QString> keyPathsForValuesAffectingValueForKey(const QString &key) const override
    {
        if (const auto *computed = T::computedKeys().find(key))
            return computed->affectingKeyPaths;
        return Base::keyPathsForValuesAffectingValueForKey(key);
    }

private:
    const T &self() const { return static_cast<const T &>(*this); }
};
