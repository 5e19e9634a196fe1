#include "ViewsAndControls/Controllers/ListDiff.h"

#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/Foundation/LongestIncreasing.h"
#include "Platform/KeyValue/ValueComparison.h"

#include <QHash>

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

namespace {

// For each entry of `after`, the row of `before` that it stays as, or -1 for a new entry. Equal entries
// are told apart by their place among their equals: the k-th of them in `after` is the k-th in `before`.
QList<qsizetype> matchingRows(const QVariantList &before, const QVariantList &after)
{
    QHash<const KeyValueCoding *, QList<qsizetype>> objectRows;
    QList<qsizetype> recordRows;
    for (qsizetype row = 0; row < before.size(); ++row) {
        if (const KeyValueCoding *object = KeyValue::object(before[row]))
            objectRows[object].append(row);
        else
            recordRows.append(row);
    }
    QHash<const KeyValueCoding *, qsizetype> objectsTaken;
    QList<bool> recordTaken(recordRows.size(), false);
    QList<qsizetype> matches;
    matches.reserve(after.size());
    for (const QVariant &entry : after) {
        qsizetype match = -1;
        if (const KeyValueCoding *object = KeyValue::object(entry)) {
            const auto rows = objectRows.constFind(object);
            qsizetype &taken = objectsTaken[object];
            if (rows != objectRows.cend() && taken < rows->size())
                match = rows->at(taken++);
        } else {
            for (qsizetype i = 0; i < recordRows.size(); ++i) {
                if (!recordTaken[i] && ValueComparison::isEqual(before[recordRows[i]], entry)) {
                    recordTaken[i] = true;
                    match = recordRows[i];
                    break;
                }
            }
        }
        matches.append(match);
    }
    return matches;
}

} // namespace

QList<Step> steps(const QVariantList &before, const QVariantList &after)
{
    const QList<qsizetype> matches = matchingRows(before, after);
    QList<bool> stays(before.size(), false);
    for (const qsizetype row : matches) {
        if (row >= 0)
            stays[row] = true;
    }
    QList<Step> result;
    // Removals from the last entry up, so each row still counts in the list as it stands.
    for (qsizetype row = before.size() - 1; row >= 0; --row) {
        if (!stays[row])
            result.append({Step::Remove, row, -1, before[row]});
    }
    // The list as it stands, as rows of `before`.
    QList<qsizetype> current;
    QList<qsizetype> place(before.size(), -1);
    for (qsizetype row = 0; row < before.size(); ++row) {
        if (stays[row]) {
            place[row] = current.size();
            current.append(row);
        }
    }
    // Of the entries that stay, the longest run already in order stays put; each other one moves to just
    // after the entry it follows in the new order, which is in place by then.
    QList<qsizetype> common; // rows of `before`, in the new order
    QList<qsizetype> commonPlaces;
    for (const qsizetype row : matches) {
        if (row >= 0) {
            common.append(row);
            commonPlaces.append(place[row]);
        }
    }
    const QSet<qsizetype> staying = longestIncreasingSubsequence(commonPlaces);
    for (qsizetype i = 0; i < common.size(); ++i) {
        if (staying.contains(i))
            continue;
        const qsizetype from = current.indexOf(common[i]);
        current.removeAt(from);
        const qsizetype to = i == 0 ? 0 : current.indexOf(common[i - 1]) + 1;
        current.insert(to, common[i]);
        if (from != to)
            result.append({Step::Move, from, to, before[common[i]]});
    }
    // Insertions in row order land where they belong, since everything else is in order now.
    for (qsizetype row = 0; row < after.size(); ++row) {
        if (matches[row] < 0)
            result.append({Step::Insert, -1, row, after[row]});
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
