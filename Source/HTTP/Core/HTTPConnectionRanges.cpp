// Byte ranges of HTTPConnection: parsing the "Range" field, the 206 heads and the range bodies.
#include "HTTP/Core/HTTPConnection.h"

#include "HTTP/Core/HTTPHelpers.h"
#include "HTTP/Socket/EventSocket.h"

#include <QUuid>

#include <algorithm>

// ---- byte ranges

bool HTTPConnection::parseRangeRequest(const QByteArray &field, quint64 contentLength)
{
    // Only the "bytes" unit is accepted, compared without regard to case. Returning false leaves
    // m_ranges and m_rangeIndex as they were.
    const qsizetype equals = field.indexOf('=');
    if (equals < 0 || field.left(equals).trimmed().compare("bytes", Qt::CaseInsensitive) != 0)
        return false;
    QList<HTTPRange> ranges;
    for (const QByteArray &piece : field.mid(equals + 1).trimmed().split(',')) {
        const qsizetype dash = piece.indexOf('-');
        quint64 first = 0, second = 0;
        // A piece without a dash is taken as that one byte. With a content length of 1000, "5"
        // selects 1 byte at offset 5, and "1000" is refused.
        if (dash < 0) {
            if (!HTTPNumber::parseUInt64(QString::fromLatin1(piece), &first) || first >= contentLength)
                return false;
            ranges.append({first, 1});
            continue;
        }
        const bool hasFirst = HTTPNumber::parseUInt64(QString::fromLatin1(piece.left(dash)), &first);
        const bool hasSecond = HTTPNumber::parseUInt64(QString::fromLatin1(piece.mid(dash + 1)), &second);
        if (!hasFirst && !hasSecond)
            return false;
        // Ranges are stored as location and length. For a content length of 1000: "-100" gives
        // {900, 100}, "500-" gives {500, 500} and "0-499" gives {0, 500}.
        if (!hasFirst) {
            // A suffix of zero bytes selects nothing: no range to send, so the field is ignored.
            if (second > contentLength || second == 0)
                return false;
            ranges.append({contentLength - second, second});
        } else if (!hasSecond) {
            if (first >= contentLength)
                return false;
            ranges.append({first, contentLength - first});
        } else {
            // A last position past the end is refused rather than cut down, so "0-1000" on 1000
            // bytes makes the whole field fail.
            if (first > second || second >= contentLength)
                return false;
            ranges.append({first, second - first + 1});
        }
    }
    if (ranges.isEmpty())
        return false;
    // Any two ranges that overlap make the whole field fail. Every pair is compared, so the cost
    // grows with the square of the number of pieces.
    for (qsizetype i = 0; i < ranges.size(); ++i) {
        for (qsizetype j = i + 1; j < ranges.size(); ++j) {
            if (HTTPRanges::intersection(ranges[i], ranges[j]).length > 0)
                return false;
        }
    }
    // Sorting puts the ranges in the order HTTPRanges::compare gives. Both senders below walk
    // m_ranges in this order.
    std::sort(ranges.begin(), ranges.end(), [](const HTTPRange &a, const HTTPRange &b) { return HTTPRanges::compare(a, b) < 0; });
    m_ranges = ranges;
    m_rangeIndex = 0;
    return true;
}

HTTPMessage HTTPConnection::newUniRangeResponse(quint64 contentLength)
{
    HTTPMessage response = HTTPMessage::response(206);
    // Only the first range is answered here, even if more were parsed. For {0, 500} of 1000 bytes
    // this gives Content-Length 500 and "bytes 0-499/1000".
    const HTTPRange range = m_ranges.first();
    response.setHeaderField("Content-Length", QByteArray::number(range.length));
    response.setHeaderField("Content-Range", "bytes " + QByteArray::number(range.location) + '-'
                                                 + QByteArray::number(range.end() - 1) + '/' + QByteArray::number(contentLength));
    return response;
}

HTTPMessage HTTPConnection::newMultiRangeResponse(quint64 contentLength)
{
    HTTPMessage response = HTTPMessage::response(206);
    // A fresh upper-case UUID serves as the boundary, so each response gets its own.
    m_rangesBoundary = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toLatin1();
    m_rangesHeaders.clear();
    quint64 total = 0;
    for (const HTTPRange &range : m_ranges) {
        const QByteArray header = "\r\n--" + m_rangesBoundary + "\r\nContent-Range: bytes " + QByteArray::number(range.location)
            + '-' + QByteArray::number(range.end() - 1) + '/' + QByteArray::number(contentLength) + "\r\n\r\n";
        // The headers of all parts are built now and kept in the same order as m_ranges. The byte
        // count below therefore matches, byte for byte, what is later written.
        m_rangesHeaders.append(header);
        // Each part adds its header and its range length. The closing delimiter is added after the
        // loop.
        total += quint64(header.size()) + range.length;
    }
    total += quint64(("\r\n--" + m_rangesBoundary + "--\r\n").size());
    response.setHeaderField("Content-Length", QByteArray::number(total));
    response.setHeaderField("Content-Type", "multipart/byteranges; boundary=" + m_rangesBoundary);
    return response;
}

void HTTPConnection::continueSendingSingleRangeResponseBody()
{
    const quint64 queued = queuedBodyBytes();
    // Nothing is sent while the queued body bytes are at the limit; a later call resumes.
    if (queued >= kMaxQueuedBodyBytes || !m_httpResponse || m_ranges.isEmpty())
        return;
    const HTTPRange range = m_ranges.first();
    const quint64 offset = m_httpResponse->offset();
    // Progress is measured by the response's offset. For a range {100, 50} at offset 120, rest is
    // 30.
    const quint64 rest = range.end() > offset ? range.end() - offset : 0;
    if (rest == 0)
        return;
    // The read is capped by the room left under the queue limit. A read that returns nothing sends
    // nothing and leaves the state as it was.
    const QByteArray data = m_httpResponse->readDataOfLength(std::min(rest, kMaxQueuedBodyBytes - queued));
    if (data.isEmpty())
        return;
    // One size is recorded per body write, in the same order as the writes.
    m_responseDataSizes.push_back(quint64(data.size()));
    // The write that reaches the range's end is marked as the last. With rest 10 and a read of 10
    // bytes, it is WriteLast.
    m_socket->writeData(data, kWriteBodyTimeout, quint64(data.size()) == rest ? WriteLast : WriteSingleRange);
}

void HTTPConnection::continueSendingMultiRangeResponseBody()
{
    const quint64 queued = queuedBodyBytes();
    if (queued >= kMaxQueuedBodyBytes || !m_httpResponse || m_rangeIndex >= m_ranges.size())
        return;
    const quint64 room = kMaxQueuedBodyBytes - queued;
    const HTTPRange range = m_ranges.at(m_rangeIndex);
    const quint64 offset = m_httpResponse->offset();
    const quint64 rest = range.end() > offset ? range.end() - offset : 0;
    // While the current range has bytes left, each call sends at most one chunk of it and returns.
    if (rest > 0) {
        const QByteArray data = m_httpResponse->readDataOfLength(std::min(rest, room));
        if (!data.isEmpty()) {
            m_responseDataSizes.push_back(quint64(data.size()));
            m_socket->writeData(data, kWriteBodyTimeout, WriteMultiRange);
        }
        return;
    }
    // A finished range moves the index on. Here only the headers from index 1 on are written, each
    // when its range begins; the read position is then moved to that range's start.
    if (++m_rangeIndex < m_ranges.size()) {
        const HTTPRange next = m_ranges.at(m_rangeIndex);
        m_socket->writeData(m_rangesHeaders.at(m_rangeIndex), kWriteHeadTimeout, WriteHeadWithBody);
        m_httpResponse->setOffset(next.location);
        const QByteArray data = m_httpResponse->readDataOfLength(std::min(next.length, room));
        if (!data.isEmpty()) {
            m_responseDataSizes.push_back(quint64(data.size()));
            m_socket->writeData(data, kWriteBodyTimeout, WriteMultiRange);
        }
        return;
    }
    // Once every range is done, the closing delimiter is written, marked as the last write.
    m_socket->writeData("\r\n--" + m_rangesBoundary + "--\r\n", kWriteHeadTimeout, WriteLast);
}

