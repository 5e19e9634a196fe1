// Splits the objects of a statement or report into groups by one related object (currency, payment
// type, category) in a defined order: by the key's name, then its unique id; the objects without one
// form an explicit group of their own, last. Objects keep their order inside a group. Stateless; the
// context's thread.
#pragma once

#include "Platform/Foundation/Decimal.h"

#include <QList>
#include <QString>
#include <QVariantList>

#include <algorithm>
#include <functional>
#include <utility>

class KeyValueCoding;
class ManagedObject;
class MOCurrency;
class MOEntry;
class MOPayment;
class SortDescriptor;

namespace ReportGroups {

// Whether the key `a` named `nameA` comes before `b` named `nameB`: names without regard to case, then
// with it, then unique ids.
bool keyPrecedes(const ManagedObject *a, const QString &nameA, const ManagedObject *b, const QString &nameB);

template<class Key, class Object>
QList<std::pair<Key *, QList<Object *>>> groupBy(const QList<Object *> &objects,
                                                 const std::function<Key *(const Object *)> &keyOf,
                                                 const std::function<QString(const Key *)> &nameOf)
{
    QList<std::pair<Key *, QList<Object *>>> groups;
    QList<Object *> withoutKey;
    for (Object *object : objects) {
        Key *key = keyOf(object);
        if (!key) {
            withoutKey.append(object);
            continue;
        }
        auto found
            = std::find_if(groups.begin(), groups.end(), [key](const auto &group) { return group.first == key; });
        if (found == groups.end())
            groups.append({ key, { object } });
        else
            found->second.append(object);
    }
    std::stable_sort(groups.begin(), groups.end(), [&nameOf](const auto &a, const auto &b) {
        return keyPrecedes(a.first, nameOf(a.first), b.first, nameOf(b.first));
    });
    if (!withoutKey.isEmpty())
        groups.append({ nullptr, withoutKey });
    return groups;
}

// The groups of documents and payments by currency, ordered by currency code.
template<class Object> QList<std::pair<MOCurrency *, QList<Object *>>> byCurrency(const QList<Object *> &objects);

// A document's or an item's currency; a payment's own currency, else that of its document.
MOCurrency *currencyOf(const ManagedObject *object);
QString codeOf(const MOCurrency *currency);
// The decimal at the key of a view (balancer, debit ...); zero when it has none.
Decimal decimalAt(const KeyValueCoding *view, const QString &key);
// The objects in the order of the descriptor (stable).
QList<ManagedObject *> sortedObjects(const QList<ManagedObject *> &objects, const SortDescriptor &descriptor);
// The objects as values for rows ("entries", "payments", "items").
QVariantList variantList(const QList<ManagedObject *> &objects);
template<class Object> QVariantList variantList(const QList<Object *> &objects)
{
    return variantList(QList<ManagedObject *>(objects.cbegin(), objects.cend()));
}

template<class Object> QList<std::pair<MOCurrency *, QList<Object *>>> byCurrency(const QList<Object *> &objects)
{
    return groupBy<MOCurrency, Object>(
        objects, [](const Object *object) { return currencyOf(object); }, &codeOf);
}

} // namespace ReportGroups
