// gzip and zlib compression of data through zlib. Inflating refuses output beyond a size cap, so a
// small hostile input cannot make the process allocate gigabytes. Pure; safe on any thread.
#pragma once

#include <QByteArray>

#include <optional>

namespace DataZLib {

// The most an inflate produces unless the caller allows more.
constexpr qsizetype kDefaultMaxInflatedSize = qsizetype(256) * 1024 * 1024;

// Empty data comes back unchanged from all four. Null (nullopt) means the data could not be
// compressed or is damaged, truncated, in the wrong wrapper, or inflates beyond `maxSize`.
std::optional<QByteArray> gzipDeflate(const QByteArray &data);
std::optional<QByteArray> zlibDeflate(const QByteArray &data);
// Either wrapper; detected from the header.
std::optional<QByteArray> gzipInflate(const QByteArray &data, qsizetype maxSize = kDefaultMaxInflatedSize);
// The zlib wrapper only.
std::optional<QByteArray> zlibInflate(const QByteArray &data, qsizetype maxSize = kDefaultMaxInflatedSize);

} // namespace DataZLib
