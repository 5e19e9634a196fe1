// The stamp of one pushed iteration: a counter that is higher than the counter of every iteration the
// pushing device had taken in (a Lamport clock), with the device's short id to break ties. Stamps order
// every change the same way on every device: a change that knew of another has the higher stamp, and
// two changes that did not know of each other are ordered by counter, then short id. Plain value.
#pragma once

#include <QString>

#include <compare>

struct SPChangeStamp
{
    qint64 counter = 0;
    QString shortID;

    bool isNull() const { return shortID.isEmpty(); }
    QString description() const { return QStringLiteral("%1/%2").arg(counter).arg(shortID); }

    bool operator==(const SPChangeStamp &other) const = default;
    std::strong_ordering operator<=>(const SPChangeStamp &other) const
    {
        if (const auto byCounter = counter <=> other.counter; byCounter != 0)
            return byCounter;
        const int byDevice = shortID.compare(other.shortID);
        return byDevice < 0 ? std::strong_ordering::less
                            : (byDevice > 0 ? std::strong_ordering::greater : std::strong_ordering::equal);
    }
};
