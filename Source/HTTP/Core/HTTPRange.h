// A byte range (first byte and count) and the operations the connection's range responses use.
#pragma once

#include <QtGlobal>
#include <QString>

struct HTTPRange
{
    quint64 location = 0;
    quint64 length = 0;

    quint64 end() const { return location + length; }
    bool operator==(const HTTPRange &) const = default;
};

namespace HTTPRanges {
// Zero length (location 0) when they do not meet; ranges that only touch give length 0 at the meeting point.
HTTPRange intersection(const HTTPRange &a, const HTTPRange &b);
HTTPRange unite(const HTTPRange &a, const HTTPRange &b);
// -1, 0, 1 by location, then length.
int compare(const HTTPRange &a, const HTTPRange &b);
QString toString(const HTTPRange &range); // "{location, length}"
HTTPRange fromString(const QString &text);
} // namespace HTTPRanges
