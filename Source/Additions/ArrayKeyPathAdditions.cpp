/*
 * Implements the key-path list operations on top of the predicate parser, the sort descriptors and
 * key-value look-up. Each operation returns a new list and leaves the input untouched.
 */
#include "Additions/ArrayKeyPathAdditions.h"

#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/Predicates/Predicate.h"
#include "Platform/Predicates/SortDescriptor.h"

namespace ArrayAdditions {

QVariantList filteredArrayUsingPredicateFormat(const QVariantList &list, const QString &format,
                                               const QVariantList &arguments, Error *error)
{
    // The format is parsed once. A null predicate means parsing failed, and then no element is
    // kept.
    const PredicatePtr predicate = Predicate::parse(format, arguments, error);
    if (!predicate)
        return {};
    QVariantList result;
    for (const QVariant &element : list) {
        if (predicate->evaluate(element))
            result.append(element);
    }
    return result;
}

QVariantList sortedArrayUsingKeys(const QVariantList &list, const QStringList &keyPaths)
{
    QList<SortDescriptor> descriptors;
    for (const QString &keyPath : keyPaths)
        descriptors.append(SortDescriptor(keyPath));
    // Sorts a copy, so the caller's list keeps its order.
    QVariantList result = list;
    SortDescriptor::sort(result, descriptors);
    return result;
}

QList<QVariantList> arrayBySplittingByKeyPath(const QVariantList &list, const QString &keyPath)
{
    // values[i] is the key-path value that group i collects, so the two lists always grow
    // together.
    QVariantList values; // one per group
    QList<QVariantList> groups;
    for (const QVariant &element : list) {
        const QVariant value = KeyValue::valueForKeyPath(element, keyPath);
        qsizetype group = 0;
        // This is a linear search with ValueComparison::isEqual, so 1 and 1.0 share a group:
        // elements with values 1, 2, 1.0 give the groups [first, third] and [second].
        while (group < values.size() && !ValueComparison::isEqual(values.at(group), value))
            ++group;
        if (group == values.size()) {
            values.append(value);
            groups.append(QVariantList());
        }
        groups[group].append(element);
    }
    return groups;
}

QList<QVariantMap> arrayBySplittingByKey(const QVariantList &list, const QString &keyPath,
                                         const QString &collectionKey)
{
    QList<QVariantMap> records;
    for (const QVariantList &group : arrayBySplittingByKeyPath(list, keyPath)) {
        QVariantMap record{{collectionKey, group}};
        // A group is never empty, so last() is defined. All its members compared equal, so the
        // last one's value stands for the whole group.
        const QVariant value = KeyValue::valueForKeyPath(group.last(), keyPath);
        if (!ValueComparison::isNil(value))
            record.insert(keyPath, value);
        records.append(record);
    }
    return records;
}

} // namespace ArrayAdditions
