/*
 * Compares and sorts objects by the values found at each descriptor's key path. A value is first
 * turned into a sort key, with strings case-folded for the case-insensitive and natural orders.
 * Two keys are then compared by natural order when both are strings under Natural, or by
 * ValueComparison::order otherwise, and the sign is flipped for descending. sort builds every
 * object's keys once, stable-sorts rows of keys and indexes, then rebuilds the list from those
 * indexes. compareStrings gives the same ascending order for raw strings.
 */
#include "Platform/Predicates/SortDescriptor.h"

#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/Predicates/NaturalOrder.h"

#include <algorithm>

namespace {

// Reduces any signed value to -1, 0 or 1, since QString::compare may return a negative or positive
// number of any size.
int threeWay(qsizetype a, qsizetype b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

} // namespace

SortDescriptor::SortDescriptor(QString keyPath, bool ascending, Comparison comparison)
    : m_keyPath(std::move(keyPath))
    , m_ascending(ascending)
    , m_comparison(comparison)
{ }

int SortDescriptor::compareObjects(const QVariant &a, const QVariant &b) const
{
    // Reads each object's value at m_keyPath, then folds and compares it exactly as compareValues
    // does, with the direction applied.
    return compareValues(KeyValue::valueForKeyPath(a, m_keyPath), KeyValue::valueForKeyPath(b, m_keyPath));
}

// Tie-break across descriptors: with [lastName, firstName], objects with equal lastName are
// ordered by firstName. Gives 0 when every descriptor ties or the list is empty.
int SortDescriptor::compareObjects(const QList<SortDescriptor> &descriptors, const QVariant &a, const QVariant &b)
{
    for (const SortDescriptor &descriptor : descriptors) {
        if (const int result = descriptor.compareObjects(a, b))
            return result;
    }
    return 0;
}

void SortDescriptor::sort(QVariantList &objects, const QList<SortDescriptor> &descriptors)
{
    // No descriptors or fewer than two objects leaves the list untouched.
    if (descriptors.isEmpty() || objects.size() < 2)
        return;
    // Each object's values are read once, not once per comparison.
    struct Row
    {
        QVariantList keys;
        // Position in the input list, used to copy the object back once the rows are sorted.
        qsizetype index;
    };
    // Strings are case-folded here, once per object, for the orders that ignore case.
    std::vector<Row> rows;
    rows.reserve(objects.size());
    // keys[k] holds descriptor k's sort key for object i, so the comparator indexes keys and
    // descriptors together.
    for (qsizetype i = 0; i < objects.size(); ++i) {
        Row row { {}, i };
        row.keys.reserve(descriptors.size());
        for (const SortDescriptor &descriptor : descriptors)
            row.keys.append(descriptor.sortKey(KeyValue::valueForKeyPath(objects.at(i), descriptor.keyPath())));
        rows.push_back(std::move(row));
    }
    // The stable sort keeps objects that tie on every descriptor in their input order.
    std::stable_sort(rows.begin(), rows.end(), [&descriptors](const Row &a, const Row &b) {
        for (qsizetype k = 0; k < descriptors.size(); ++k) {
            if (const int result = descriptors.at(k).compareSortKeys(a.keys.at(k), b.keys.at(k)))
                return result < 0;
        }
        return false;
    });
    // The objects are copied in sorted row order into a new list, which then replaces the input.
    QVariantList sorted;
    sorted.reserve(objects.size());
    for (const Row &row : rows)
        sorted.append(objects.at(row.index));
    objects = std::move(sorted);
}

// Compare orders by UTF-16 code units. The other two orders fold both strings first, so "Apple"
// and "apple" are equal under CaseInsensitive.
int SortDescriptor::compareStrings(const QString &a, const QString &b, Comparison comparison)
{
    if (comparison == Comparison::Compare)
        return threeWay(QString::compare(a, b), 0);
    const QString x = ValueComparison::folded(a, ValueComparison::CaseInsensitive);
    const QString y = ValueComparison::folded(b, ValueComparison::CaseInsensitive);
    if (comparison == Comparison::Natural)
        return NaturalOrder::compareFolded(QStringView(x), QStringView(y));
    return threeWay(QString::compare(x, y), 0);
}

int SortDescriptor::compareValues(const QVariant &x, const QVariant &y) const
{
    return compareSortKeys(sortKey(x), sortKey(y));
}

QVariant SortDescriptor::sortKey(const QVariant &value) const
{
    // Only string values are folded, and only for the orders other than Compare.
    if (m_comparison != Comparison::Compare && ValueComparison::isString(value))
        return ValueComparison::folded(value.toString(), ValueComparison::CaseInsensitive);
    return value;
}

int SortDescriptor::compareSortKeys(const QVariant &x, const QVariant &y) const
{
    int result = 0;
    // Natural order applies only when both keys are strings; any other pair goes to
    // ValueComparison::order.
    if (m_comparison == Comparison::Natural && ValueComparison::isString(x) && ValueComparison::isString(y))
        result = NaturalOrder::compareFolded(QStringView(x.toString()), QStringView(y.toString()));
    else
        result = ValueComparison::order(x, y);
    // Descending negates the result, so 1 becomes -1.
    return m_ascending ? result : -result;
}
