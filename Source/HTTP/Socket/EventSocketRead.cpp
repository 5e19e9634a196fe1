// The read path of EventSocket: read requests, the pre-buffer, end of stream and read time-outs.
#include "HTTP/Socket/EventSocket.h"

#include "HTTP/Socket/EventSocketPackets.h"
#include "HTTP/Socket/EventSocketTLS.h"
#include "Platform/Dispatch/DispatchClock.h"
#include "Platform/Dispatch/DispatchSocketSource.h"
#include "Platform/Dispatch/DispatchTimer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>

namespace {

// A read from the descriptor asks for this much, or for the rest of a fixed-length read up to
// kMaxReadSize: no system call to learn how much waits, and a body arrives in few reads.
constexpr qsizetype kMinReadSize = 16 * 1024;
constexpr qsizetype kMaxReadSize = 256 * 1024;
// Pre-buffer bytes already handed out are dropped once they pass this size (compaction).
constexpr qsizetype kPreBufferCompactAt = 64 * 1024;
// An emptied pre-buffer keeps its memory up to this size for the next request, so that each request
// does not allocate (and first touch) a buffer anew; a larger one, left by a body, is let go.
constexpr qsizetype kPreBufferKeptCapacity = 64 * 1024;

} // namespace

// ---- reading

void EventSocket::readData(double timeout, long tag, quint64 maxLength)
{
    auto packet = std::make_unique<EventSocketReadPacket>();
    packet->timeout = timeout;
    packet->tag = tag;
    packet->maxLength = maxLength;
    enqueueRead(std::move(packet));
}

void EventSocket::readDataToLength(quint64 length, double timeout, long tag)
{
    if (length == 0)
        return;
    auto packet = std::make_unique<EventSocketReadPacket>();
    packet->timeout = timeout;
    packet->tag = tag;
    packet->readLength = length;
    enqueueRead(std::move(packet));
}

void EventSocket::readDataToData(const QByteArray &terminator, double timeout, long tag, quint64 maxLength)
{
    if (terminator.isEmpty() || (maxLength > 0 && maxLength < quint64(terminator.size())))
        return;
    auto packet = std::make_unique<EventSocketReadPacket>();
    packet->timeout = timeout;
    packet->tag = tag;
    packet->maxLength = maxLength;
    packet->terminator = terminator;
    enqueueRead(std::move(packet));
}

void EventSocket::enqueueRead(std::unique_ptr<EventSocketReadPacket> packet)
{
    if (onSocketQueue()) {
        // The connection's next read, asked from its own queue: no block to carry it.
        if (!canEnqueue())
            return;
        auto item = std::make_unique<EventSocketQueueItem>();
        item->read = std::move(packet);
        m_readQueue.push_back(std::move(item));
        maybeDequeueRead();
        return;
    }
    auto item = std::make_shared<EventSocketQueueItem>();
    item->read = std::move(packet);
    runAsync([this, item] {
        if (!canEnqueue())
            return;
        m_readQueue.push_back(std::make_unique<EventSocketQueueItem>(std::move(*item)));
        maybeDequeueRead();
    });
}

float EventSocket::progressOfRead(long *tag, quint64 *bytesDone, quint64 *total) const
{
    float result = NAN;
    runOnQueue([&] {
        const EventSocketReadPacket *packet = m_currentRead ? m_currentRead->read.get() : nullptr;
        if (tag)
            *tag = packet ? packet->tag : 0;
        if (bytesDone)
            *bytesDone = packet ? packet->bytesDone : 0;
        if (total)
            *total = packet ? packet->readLength : 0;
        if (packet)
            result = packet->readLength > 0 ? float(packet->bytesDone) / float(packet->readLength) : 1.0f;
    });
    return result;
}

void EventSocket::maybeDequeueRead()
{
    if (m_currentRead || !(m_flags & Connected))
        return;
    if (!m_readQueue.empty()) {
        m_currentRead = std::move(m_readQueue.front());
        m_readQueue.pop_front();
        if (m_currentRead->isTLSMarker()) {
            m_flags |= StartingReadTLS;
            maybeStartTLS();
        } else {
            // The time-out runs only while the read waits for the peer: one that the pre-buffer completes
            // at once never arms a timer.
            const EventSocketReadPacket *packet = m_currentRead->read.get();
            doReadData(ReadTrigger::Queued);
            if (m_currentRead && m_currentRead->read.get() == packet && m_readTimer.deadline < 0)
                setupTimer(Side::Read, packet->timeout);
        }
        return;
    }
    if (m_flags & DisconnectAfterReads) {
        if ((m_flags & DisconnectAfterWrites) && (!m_writeQueue.empty() || m_currentWrite))
            return;
        closeWithError({});
    }
}

// One pass: serve the current read from the pre-buffer; when that is not enough and the descriptor is ready,
// read it once and try again. Bytes past the request's end stay in the pre-buffer for the next request.
void EventSocket::doReadData(ReadTrigger trigger)
{
    if (!m_currentRead || (m_flags & ReadsPaused) || m_currentRead->isTLSMarker()) {
        if (m_currentRead && m_currentRead->isTLSMarker() && (m_flags & StartingWriteTLS)) {
            maybeStartTLS();
            return;
        }
        // Nothing wants bytes: they wait in the kernel until a read is queued. The end of the stream is
        // noticed now, though, so that a peer's hang-up (or half-close) is not left unseen on an idle socket.
        const int fd = m_socket4FD != -1 ? m_socket4FD : m_socket6FD;
        char probe;
        const ssize_t peeked = m_tls ? -1 : ::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
        const bool nothingWaiting = peeked < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        // A wake-up with nothing waiting (one queued before a read took the bytes) keeps the source armed:
        // suspended, it would miss the end of the stream that follows. Waiting bytes or an end of stream
        // already seen suspend it, or it would wake again and again.
        if (nothingWaiting && !m_tls && !(m_flags & (ReadsPaused | HasReadEOF)) && !m_currentRead)
            return;
        suspendReadSource();
        if (peeked == 0 && !(m_flags & HasReadEOF))
            doReadEOF();
        return;
    }

    bool done = false;
    Error error;
    quint64 total = consumeFromPreBuffer(&done, &error);
    bool eof = m_flags & HasReadEOF;
    // A read just queued leaves the descriptor to its readiness (the source, resumed below, reports at once
    // when bytes wait there); TLS may hold decrypted bytes back, so it always tries.
    if (!done && error.isNull() && !eof && (trigger == ReadTrigger::Readiness || m_tls)) {
        fillPreBuffer(&eof, &error);
        if (error.isNull()) {
            if (eof)
                m_flags |= HasReadEOF;
            total += consumeFromPreBuffer(&done, &error);
        }
    }

    if (done) {
        completeCurrentRead();
        if (error.isNull())
            maybeDequeueRead();
    } else if (total > 0 && m_currentRead) {
        const long tag = m_currentRead->read->tag;
        notifyDelegate([total, tag](EventSocketDelegate &delegate, EventSocket *socket) {
            delegate.socketDidReadPartialData(*socket, total, tag);
        });
    }

    if (!error.isNull()) {
        closeWithError(error);
    } else if ((m_flags & HasReadEOF)) {
        doReadEOF();
    } else {
        resumeReadSource();
    }
}

// Reads the descriptor once (for TLS: the raw bytes, then everything they decrypt to). Returns whether
// bytes arrived; sets *eof at end of stream and *error on failure.
bool EventSocket::fillPreBuffer(bool *eof, Error *error)
{
    const int fd = m_socket4FD != -1 ? m_socket4FD : m_socket6FD;
    qsizetype want = kMinReadSize;
    if (const EventSocketReadPacket *packet = m_currentRead ? m_currentRead->read.get() : nullptr; packet && packet->readLength > 0)
        want = qsizetype(std::clamp<quint64>(packet->readLength - packet->bytesDone, quint64(kMinReadSize), quint64(kMaxReadSize)));
    if (m_preBufferOffset > kPreBufferCompactAt) {
        m_preBuffer.remove(0, m_preBufferOffset);
        m_preBufferOffset = 0;
    }

    if (m_tls) {
        QByteArray raw(want, Qt::Uninitialized);
        const ssize_t result = ::read(fd, raw.data(), size_t(want));
        if (result < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
                return false;
            *error = posixError(errno, QStringLiteral("Error in read() function"));
            return false;
        }
        if (result == 0)
            *eof = true;
        m_tls->feed(raw.constData(), result);
        const qsizetype before = m_preBuffer.size();
        bool closed = false;
        if (!m_tls->decrypt(m_preBuffer, &closed, error))
            return false;
        if (closed)
            *eof = true;
        return m_preBuffer.size() > before;
    }

    const qsizetype before = m_preBuffer.size();
    m_preBuffer.resize(before + want);
    const ssize_t result = ::read(fd, m_preBuffer.data() + before, size_t(want));
    m_preBuffer.resize(before + std::max<ssize_t>(result, 0));
    if (result < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            *error = posixError(errno, QStringLiteral("Error in read() function"));
        return false;
    }
    if (result == 0) {
        *eof = true;
        return false;
    }
    return true;
}

// Moves what the current read can take from the pre-buffer; returns the bytes added to it.
int EventSocket::consumeFromPreBuffer(bool *done, Error *error)
{
    EventSocketReadPacket &packet = *m_currentRead->read;
    const qsizetype available = m_preBuffer.size() - m_preBufferOffset;
    if (available <= 0)
        return 0;
    const char *bytes = m_preBuffer.constData() + m_preBufferOffset;

    if (packet.readLength > 0) {
        const qsizetype take = qsizetype(std::min<quint64>(quint64(available), packet.readLength - packet.bytesDone));
        packet.buffer.append(bytes, take);
        packet.bytesDone += take;
        m_preBufferOffset += take;
        *done = packet.bytesDone == packet.readLength;
        return int(take);
    }

    if (!packet.terminator.isEmpty()) {
        // The scanned bytes stay in the pre-buffer until the terminator is found; the search starts where
        // the last one stopped, less the terminator's length so that a terminator split across reads is seen.
        const qsizetype termLength = packet.terminator.size();
        qsizetype limit = available;
        if (packet.maxLength > 0)
            limit = qsizetype(std::min<quint64>(quint64(limit), packet.maxLength));
        const qsizetype from = std::max<qsizetype>(0, qsizetype(packet.bytesDone) - termLength + 1);
        const QByteArrayView view(bytes, limit);
        const qsizetype found = view.indexOf(QByteArrayView(packet.terminator), from);
        const quint64 before = packet.bytesDone;
        if (found >= 0) {
            const qsizetype length = found + termLength;
            packet.buffer = QByteArray(bytes, length);
            packet.bytesDone = quint64(length);
            m_preBufferOffset += length;
            *done = true;
            return int(length - qsizetype(before));
        }
        packet.bytesDone = quint64(limit);
        if (packet.maxLength > 0 && packet.bytesDone >= packet.maxLength)
            *error = errorWithCode(ReadMaxedOutError);
        return int(qsizetype(packet.bytesDone) - qsizetype(before));
    }

    qsizetype take = available;
    if (packet.maxLength > 0)
        take = qsizetype(std::min<quint64>(quint64(take), packet.maxLength));
    packet.buffer.append(bytes, take);
    packet.bytesDone += take;
    m_preBufferOffset += take;
    *done = true;
    return int(take);
}

void EventSocket::completeCurrentRead()
{
    EventSocketReadPacket &packet = *m_currentRead->read;
    const QByteArray data = std::move(packet.buffer);
    const long tag = packet.tag;
    if (m_preBufferOffset == m_preBuffer.size()) {
        if (m_preBuffer.capacity() <= kPreBufferKeptCapacity)
            m_preBuffer.resize(0);
        else
            m_preBuffer.clear();
        m_preBufferOffset = 0;
    }
    notifyDelegate([data, tag](EventSocketDelegate &delegate, EventSocket *socket) {
        delegate.socketDidReadData(*socket, data, tag);
    });
    endCurrentRead();
}

void EventSocket::endCurrentRead()
{
    endTimer(Side::Read);
    m_currentRead.reset();
}

void EventSocket::doReadEOF()
{
    m_flags |= HasReadEOF;
    if (m_flags & (StartingReadTLS | StartingWriteTLS)) {
        closeWithError(tlsError(TLSClosedAbort, QStringLiteral("Connection closed during the TLS handshake")));
        return;
    }
    // Bytes still held serve reads queued later; a read that they cannot complete never will.
    const bool bytesHeld = m_preBuffer.size() > m_preBufferOffset;
    if ((m_flags & ReadStreamClosed) || (bytesHeld && !m_currentRead)) {
        suspendReadSource();
        return;
    }
    if (m_config & AllowHalfDuplex) {
        m_flags |= ReadStreamClosed;
        notifyDelegate([](EventSocketDelegate &delegate, EventSocket *socket) { delegate.socketDidCloseReadStream(*socket); });
        suspendReadSource();
        return;
    }
    closeWithError(errorWithCode(ClosedError));
}
