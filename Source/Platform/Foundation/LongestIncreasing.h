// The longest strictly increasing subsequence of a sequence: when a list is rearranged, the entries in
// it are the ones that can stay where they are while the others move. Pure function; any thread.
#pragma once

#include <QList>
#include <QSet>

// The positions (in `sequence`) of one longest strictly increasing subsequence; O(n log n).
QSet<qsizetype> longestIncreasingSubsequence(const QList<qsizetype> &sequence);
