#include "ViewsAndControls/Controllers/ListDiff.h"

#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/Foundation/LongestIncreasing.h"
#include "Platform/KeyValue/ValueComparison.h"

namespace ListDiff {

bool Step::operator==(const Step &other) const
{
    return kind == other.kind && from == other.from && to == other.to && isSameEntry(object, other.object);
}

bool isSameEntry(const QVariant &a, const QVariant &b)
{
    const KeyValueCoding *x = KeyValue::object(a);
    const KeyValueCoding *y = KeyValue::object(b);
    if (x || y)
        return x == y;
    return ValueComparison::isEqual(a, b);
}

qsizetype indexOfEntry(const QVariantList &list, const QVariant &entry, qsizetype from)
{
    for (qsizetype i = std::max<qsizetype>(from, 0); i < list.size(); ++i) {
        if (isSameEntry(list[i], entry))
            return i;
    }
    return -1;
}

QList<Step> steps(const QVariantList &before, const QVariantList &after)
{
    QList<Step> result;
    QVariantList current = before;
    // Removals from the last entry up, so each row still counts in the list as it stands.
    for (qsizetype row = current.size() - 1; row >= 0; --row) {
        if (indexOfEntry(after, current[row]) < 0) {
            result.append({Step::Remove, row, -1, current[row]});
            current.removeAt(row);
        }
    }
    // Of the entries that stay, the longest run already in order stays put; each other one moves to just
    // after the entry it follows in the new order, which is in place by then.
    QVariantList common;
    QList<qsizetype> commonRows;
    for (const QVariant &entry : after) {
        const qsizetype row = indexOfEntry(current, entry);
        if (row >= 0) {
            common.append(entry);
            commonRows.append(row);
        }
    }
    const QSet<qsizetype> staying = longestIncreasingSubsequence(commonRows);
    for (qsizetype i = 0; i < common.size(); ++i) {
        if (staying.contains(i))
            continue;
        const qsizetype from = indexOfEntry(current, common[i]);
        const QVariant moving = current.takeAt(from);
        const qsizetype to = i == 0 ? 0 : indexOfEntry(current, common[i - 1]) + 1;
        current.insert(to, moving);
        if (from != to)
            result.append({Step::Move, from, to, moving});
    }
    // Insertions in row order land where they belong, since everything else is in order now.
    for (qsizetype row = 0; row < after.size(); ++row) {
        if (indexOfEntry(before, after[row]) < 0) {
            result.append({Step::Insert, -1, row, after[row]});
            current.insert(row, after[row]);
        }
    }
    return result;
}

QVariantList applied(QVariantList list, const QList<Step> &steps)
{
    for (const Step &step : steps) {
        switch (step.kind) {
        case Step::Remove:
            list.removeAt(step.from);
            break;
        case Step::Insert:
            list.insert(step.to, step.object);
            break;
        case Step::Move:
            list.move(step.from, step.to);
            break;
        }
    }
    return list;
}

} // namespace ListDiff
