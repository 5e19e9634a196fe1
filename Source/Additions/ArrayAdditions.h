// Moving, filtering, sorting and splitting lists. The moves and the block filter work on any QList;
// the key-path operations work on lists of key-value values (objects, records). Pure; any thread.
#pragma once

#include "Platform/Core/Assert.h"

#include <QList>

#include <functional>

namespace ArrayAdditions {

// Moves the element at `from` so that it lands in front of the element that stood at `to` (indexes
// before the removal): removes it, then inserts it at to − 1 when from < to, else at to. Returns that
// insertion index; equal indexes change nothing and return `from`. Indexes past the end are a
// programming error.
template <class T>
qsizetype moveObjectAtIndex(QList<T> &list, qsizetype from, qsizetype to)
{
    if (from == to)
        return from;
    AMBREL_ASSERT(from >= 0 && from < list.size(), "moveObjectAtIndex: source index out of range");
    const qsizetype destination = from < to ? to - 1 : to;
    AMBREL_ASSERT(destination >= 0 && destination < list.size(), "moveObjectAtIndex: target index out of range");
    T element = list.takeAt(from);
    list.insert(destination, std::move(element));
    return destination;
}

// The same move, except that a target at or past the end appends the element.
template <class T>
void moveObjectFromIndex(QList<T> &list, qsizetype from, qsizetype to)
{
    if (from == to)
        return;
    AMBREL_ASSERT(from >= 0 && from < list.size(), "moveObjectFromIndex: source index out of range");
    AMBREL_ASSERT(to >= 0, "moveObjectFromIndex: negative target index");
    const qsizetype destination = from < to ? to - 1 : to;
    T element = list.takeAt(from);
    if (destination >= list.size())
        list.append(std::move(element));
    else
        list.insert(destination, std::move(element));
}

// The elements that pass `test` (element, index, stop flag), in their order; setting *stop ends the scan.
template <class T>
QList<T> filteredArrayUsingBlock(const QList<T> &list, const std::function<bool(const T &, qsizetype, bool *)> &test)
{
    QList<T> result;
    bool stop = false;
    for (qsizetype index = 0; index < list.size() && !stop; ++index) {
        if (test(list.at(index), index, &stop))
            result.append(list.at(index));
    }
    return result;
}

} // namespace ArrayAdditions
