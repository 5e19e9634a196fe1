/*
 * Range arithmetic on plain location/length pairs, plus a text form and a parser that reads it
 * back. Intersection and union are built from the two ends, and compare orders by location and
 * then by length. Example: {0, 10} and {5, 10} meet at 5 and end at min(10, 15), which gives {5,
 * 5}.
 */
#include "HTTP/Core/HTTPRange.h"

#include "HTTP/Core/HTTPHelpers.h"

namespace HTTPRanges {

HTTPRange intersection(const HTTPRange &a, const HTTPRange &b)
{
    if (a.end() < b.location || b.end() < a.location)
        return {};
    const quint64 location = std::max(a.location, b.location);
    return {location, std::min(a.end(), b.end()) - location};
}

HTTPRange unite(const HTTPRange &a, const HTTPRange &b)
{
    const quint64 location = std::min(a.location, b.location);
    return {location, std::max(a.end(), b.end()) - location};
}

int compare(const HTTPRange &a, const HTTPRange &b)
{
    if (a.location != b.location)
        return a.location < b.location ? -1 : 1;
    if (a.length != b.length)
        return a.length < b.length ? -1 : 1;
    return 0;
}

QString toString(const HTTPRange &range)
{
    return QStringLiteral("{%1, %2}").arg(range.location).arg(range.length);
}

// Reads the first two runs of '+' and digit characters and skips everything else. Example: "{10,
// 20}" gives the runs "10" and "20", which yield {10, 20}. A missing run leaves its number at 0.
HTTPRange fromString(const QString &text)
{
    quint64 numbers[2] = {0, 0};
    int found = 0;
    qsizetype i = 0;
    const QString allowed = QStringLiteral("+0123456789");
    while (found < 2 && i < text.size()) {
        while (i < text.size() && !allowed.contains(text.at(i)))
            ++i;
        const qsizetype start = i;
        while (i < text.size() && allowed.contains(text.at(i)))
            ++i;
        if (i > start)
            HTTPNumber::parseUInt64(text.mid(start, i - start), &numbers[found++]);
    }
    return {numbers[0], numbers[1]};
}

} // namespace HTTPRanges
