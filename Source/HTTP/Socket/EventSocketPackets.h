// The read and write requests queued on an EventSocket, and the TLS marker that both queues carry.
// Socket queue only.
#pragma once

#include <QByteArray>
#include <QVariantMap>

#include <memory>

// One read request: whatever is available (no length, no terminator), exactly `readLength` bytes, or up to
// and including `terminator`. `buffer` collects the bytes of a fixed-length read; a terminator read keeps
// its bytes in the socket's pre-buffer until the terminator is found, `bytesDone` counting those scanned.
struct EventSocketReadPacket
{
    QByteArray buffer;
    quint64 bytesDone = 0;
    quint64 maxLength = 0; // 0: no limit
    double timeout = -1;   // grows with every granted extension
    quint64 readLength = 0;
    QByteArray terminator;
    long tag = 0;
};

struct EventSocketWritePacket
{
    QByteArray buffer;
    quint64 bytesDone = 0;
    long tag = 0;
    double timeout = -1;
};

// A read or write queue entry: a packet, or the TLS marker with its settings (the same settings in both
// queues).
struct EventSocketQueueItem
{
    std::unique_ptr<EventSocketReadPacket> read;
    std::unique_ptr<EventSocketWritePacket> write;
    std::shared_ptr<const QVariantMap> tlsSettings;
    bool isTLSMarker() const { return bool(tlsSettings); }
};
