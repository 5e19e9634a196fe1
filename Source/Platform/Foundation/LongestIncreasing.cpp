/*
 * Finds one longest strictly increasing subsequence by patience sorting, keeping a back-link per
 * position and walking the links back from the last tail.
 */
#include "Platform/Foundation/LongestIncreasing.h"

#include <algorithm>

QSet<qsizetype> longestIncreasingSubsequence(const QList<qsizetype> &sequence)
{
    QList<qsizetype> tails; // position of the smallest tail of each length
    QList<qsizetype> previous(sequence.size(), -1);
    for (qsizetype i = 0; i < sequence.size(); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), sequence[i],
                                         [&](qsizetype tail, qsizetype value) { return sequence[tail] < value; });
        // Because lower_bound treats equal values as not smaller, they replace a tail instead of
        // extending it. For example, [3,1,2] ends with tails at positions 1 and 2 and keeps {1,2}.
        previous[i] = at == tails.begin() ? -1 : *(at - 1);
        if (at == tails.end())
            tails.append(i);
        else
            *at = i;
    }
    QSet<qsizetype> kept;
    for (qsizetype i = tails.isEmpty() ? -1 : tails.last(); i >= 0; i = previous[i])
        kept.insert(i);
    return kept;
}
