#include "Platform/Predicates/SortDescriptor.h"

#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/KeyValue/ValueComparison.h"

#include <algorithm>

namespace {

int threeWay(qsizetype a, qsizetype b)
{
    return a < b ? -1 : (a > b ? 1 : 0);
}

// "localized standard" order of two case-folded texts: runs of digits compare as the numbers they write,
// so "item 2" comes before "item 10". Leading zeros do not count ("007" equals "7").
int naturalCompareFolded(QStringView x, QStringView y)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < x.size() && j < y.size()) {
        if (x.at(i).isDigit() && y.at(j).isDigit()) {
            while (i < x.size() && x.at(i) == QLatin1Char('0'))
                ++i;
            while (j < y.size() && y.at(j) == QLatin1Char('0'))
                ++j;
            const qsizetype startX = i;
            const qsizetype startY = j;
            while (i < x.size() && x.at(i).isDigit())
                ++i;
            while (j < y.size() && y.at(j).isDigit())
                ++j;
            if (const int byLength = threeWay(i - startX, j - startY))
                return byLength;
            if (const int byDigits = x.mid(startX, i - startX).compare(y.mid(startY, j - startY)))
                return byDigits < 0 ? -1 : 1;
            continue;
        }
        if (x.at(i) != y.at(j))
            return x.at(i) < y.at(j) ? -1 : 1;
        ++i;
        ++j;
    }
    return threeWay(x.size() - i, y.size() - j);
}

} // namespace

SortDescriptor::SortDescriptor(QString keyPath, bool ascending, Comparison comparison)
    : m_keyPath(std::move(keyPath))
    , m_ascending(ascending)
    , m_comparison(comparison)
{ }

int SortDescriptor::compareObjects(const QVariant &a, const QVariant &b) const
{
    return compareValues(KeyValue::valueForKeyPath(a, m_keyPath), KeyValue::valueForKeyPath(b, m_keyPath));
}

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
    if (descriptors.isEmpty() || objects.size() < 2)
        return;
    // Each object's values are read once, not once per comparison.
    struct Row
    {
        QVariantList keys;
        qsizetype index;
    };
    // Strings are case-folded here, once per object, for the orders that ignore case.
    std::vector<Row> rows;
    rows.reserve(objects.size());
    for (qsizetype i = 0; i < objects.size(); ++i) {
        Row row { {}, i };
        row.keys.reserve(descriptors.size());
        for (const SortDescriptor &descriptor : descriptors)
            row.keys.append(descriptor.sortKey(KeyValue::valueForKeyPath(objects.at(i), descriptor.keyPath())));
        rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(), [&descriptors](const Row &a, const Row &b) {
        for (qsizetype k = 0; k < descriptors.size(); ++k) {
            if (const int result = descriptors.at(k).compareSortKeys(a.keys.at(k), b.keys.at(k)))
                return result < 0;
        }
        return false;
    });
    QVariantList sorted;
    sorted.reserve(objects.size());
    for (const Row &row : rows)
        sorted.append(objects.at(row.index));
    objects = std::move(sorted);
}

int SortDescriptor::compareStrings(const QString &a, const QString &b, Comparison comparison)
{
    if (comparison == Comparison::Compare)
        return threeWay(QString::compare(a, b), 0);
    const QString x = ValueComparison::folded(a, ValueComparison::CaseInsensitive);
    const QString y = ValueComparison::folded(b, ValueComparison::CaseInsensitive);
    if (comparison == Comparison::Natural)
        return naturalCompareFolded(x, y);
    return threeWay(QString::compare(x, y), 0);
}

int SortDescriptor::compareValues(const QVariant &x, const QVariant &y) const
{
    return compareSortKeys(sortKey(x), sortKey(y));
}

QVariant SortDescriptor::sortKey(const QVariant &value) const
{
    if (m_comparison != Comparison::Compare && ValueComparison::isString(value))
        return ValueComparison::folded(value.toString(), ValueComparison::CaseInsensitive);
    return value;
}

int SortDescriptor::compareSortKeys(const QVariant &x, const QVariant &y) const
{
    int result = 0;
    if (m_comparison == Comparison::Natural && ValueComparison::isString(x) && ValueComparison::isString(y))
        result = naturalCompareFolded(x.toString(), y.toString());
    else
        result = ValueComparison::order(x, y);
    return m_ascending ? result : -result;
}
