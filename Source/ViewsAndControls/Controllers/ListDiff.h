// The steps that turn one arranged list into another, as a list model replays them: removals, moves and
// insertions, each counted in the list as it stands when the step is applied. Objects are told apart by
// identity, records by value, equal entries by their place among their equals. For the short lists given
// to controllers; long lists come with their steps from FetchedResults. Pure functions; any thread.
#pragma once

#include <QList>
#include <QVariant>

namespace ListDiff {

struct Step
{
    enum Kind { Remove, Insert, Move };
    Kind kind = Remove;
    qsizetype from = -1; // Remove, Move
    qsizetype to = -1; // Insert, Move (counted after the moved entry left)
    QVariant object;

    bool operator==(const Step &other) const;
};

// Whether two entries of a list are the same entry: one object, or equal records.
bool isSameEntry(const QVariant &a, const QVariant &b);
// The index of `entry` in `list` from `from` on, or -1.
qsizetype indexOfEntry(const QVariantList &list, const QVariant &entry, qsizetype from = 0);

QList<Step> steps(const QVariantList &before, const QVariantList &after);
// `list` with the steps applied.
QVariantList applied(QVariantList list, const QList<Step> &steps);

} // namespace ListDiff
