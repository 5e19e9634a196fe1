// The write path of EventSocket: write requests, plain and TLS passes, and write time-outs.
#include "HTTP/Socket/EventSocket.h"

#include "HTTP/Socket/EventSocketPackets.h"
#include "HTTP/Socket/EventSocketTLS.h"
#include "Platform/Dispatch/DispatchClock.h"
#include "Platform/Dispatch/DispatchSocketSource.h"
#include "Platform/Dispatch/DispatchTimer.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

namespace {

// TLS writes are encrypted in chunks of at most this size.
constexpr qsizetype kTLSWriteChunk = 32 * 1024;

} // namespace

// ---- writing

void EventSocket::writeData(const QByteArray &data, double timeout, long tag)
{
    if (data.isEmpty())
        return;
    auto packet = std::make_shared<EventSocketWritePacket>();
    packet->buffer = data;
    packet->timeout = timeout;
    packet->tag = tag;
    runAsync([this, packet] {
        if (!canEnqueue())
            return;
        auto item = std::make_unique<EventSocketQueueItem>();
        item->write = std::make_unique<EventSocketWritePacket>(std::move(*packet));
        m_writeQueue.push_back(std::move(item));
        maybeDequeueWrite();
    });
}

float EventSocket::progressOfWrite(long *tag, quint64 *bytesDone, quint64 *total) const
{
    float result = NAN;
    runOnQueue([&] {
        const EventSocketWritePacket *packet = m_currentWrite ? m_currentWrite->write.get() : nullptr;
        if (tag)
            *tag = packet ? packet->tag : 0;
        if (bytesDone)
            *bytesDone = packet ? packet->bytesDone : 0;
        if (total)
            *total = packet ? quint64(packet->buffer.size()) : 0;
        if (packet)
            result = float(packet->bytesDone) / float(packet->buffer.size());
    });
    return result;
}

void EventSocket::maybeDequeueWrite()
{
    if (m_currentWrite || !(m_flags & Connected))
        return;
    if (!m_writeQueue.empty()) {
        m_currentWrite = std::move(m_writeQueue.front());
        m_writeQueue.pop_front();
        if (m_currentWrite->isTLSMarker()) {
            m_flags |= StartingWriteTLS;
            maybeStartTLS();
        } else {
            // As for reads: a write the descriptor takes at once never arms a timer.
            const EventSocketWritePacket *packet = m_currentWrite->write.get();
            doWriteData();
            if (m_currentWrite && m_currentWrite->write.get() == packet && m_writeTimer.deadline < 0)
                setupTimer(Side::Write, packet->timeout);
        }
        return;
    }
    if (m_flags & DisconnectAfterWrites) {
        if ((m_flags & DisconnectAfterReads) && (!m_readQueue.empty() || m_currentRead))
            return;
        closeWithError({});
    }
}

// Sends from the buffer; false with *error on failure, *written what the descriptor took (0 when it
// would block).
bool EventSocket::sendRaw(const char *data, qint64 length, qint64 *written, Error *error)
{
    const int fd = m_socket4FD != -1 ? m_socket4FD : m_socket6FD;
    const ssize_t result = ::send(fd, data, size_t(length), MSG_NOSIGNAL);
    if (result < 0) {
        *written = 0;
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
            return true;
        *error = posixError(errno, QStringLiteral("Error in write() function"));
        return false;
    }
    *written = result;
    return true;
}

void EventSocket::doWriteData()
{
    if (!m_currentWrite || (m_flags & WritesPaused) || m_currentWrite->isTLSMarker()) {
        if (m_currentWrite && m_currentWrite->isTLSMarker() && (m_flags & StartingReadTLS)) {
            maybeStartTLS();
            return;
        }
        if (m_tls && !m_tls->output().isEmpty() && (m_flags & SocketCanAcceptBytes)) {
            // Encrypted bytes of an earlier write (or a TLS alert) still wait.
            qint64 written = 0;
            Error error;
            if (!sendRaw(m_tls->output().constData(), m_tls->output().size(), &written, &error)) {
                closeWithError(error);
                return;
            }
            m_tls->output().remove(0, written);
            if (!m_tls->output().isEmpty()) {
                m_flags &= ~SocketCanAcceptBytes;
                resumeWriteSource();
                return;
            }
        }
        suspendWriteSource();
        return;
    }
    if (!(m_flags & SocketCanAcceptBytes)) {
        resumeWriteSource();
        return;
    }

    EventSocketWritePacket &packet = *m_currentWrite->write;
    Error error;
    qint64 sent = 0;
    bool waiting = false;
    if (m_tls) {
        // Encrypt the next chunk only once everything encrypted before has gone out, so that at most one
        // chunk waits in memory; bytesDone counts the plain bytes handed to the TLS layer.
        QByteArray &out = m_tls->output();
        for (;;) {
            if (!out.isEmpty()) {
                qint64 written = 0;
                if (!sendRaw(out.constData(), out.size(), &written, &error))
                    break;
                out.remove(0, written);
                if (!out.isEmpty()) {
                    waiting = true;
                    break;
                }
            }
            const qint64 remaining = packet.buffer.size() - qint64(packet.bytesDone);
            if (remaining == 0)
                break;
            const qint64 chunk = std::min<qint64>(remaining, kTLSWriteChunk);
            if (!m_tls->encrypt(packet.buffer.constData() + packet.bytesDone, chunk, &error))
                break;
            packet.bytesDone += chunk;
            sent += chunk;
        }
    } else {
        const qint64 remaining = packet.buffer.size() - qint64(packet.bytesDone);
        if (sendRaw(packet.buffer.constData() + packet.bytesDone, remaining, &sent, &error)) {
            packet.bytesDone += sent;
            waiting = sent < remaining;
        }
    }

    if (!error.isNull()) {
        closeWithError(error);
        return;
    }
    const bool complete = packet.bytesDone == quint64(packet.buffer.size()) && !waiting;
    if (complete) {
        completeCurrentWrite();
        // The next write starts in a new block, so a long queue of small writes does not deepen the stack;
        // with none queued (the usual end of an answer) only a pending disconnect needs the block.
        if (!m_writeQueue.empty() || (m_flags & DisconnectAfterWrites))
            queueAsync([](EventSocket &socket) { socket.maybeDequeueWrite(); });
        return;
    }
    m_flags &= ~SocketCanAcceptBytes;
    resumeWriteSource();
    if (sent > 0) {
        const long tag = packet.tag;
        notifyDelegate([sent, tag](EventSocketDelegate &delegate, EventSocket *socket) {
            delegate.socketDidWritePartialData(*socket, quint64(sent), tag);
        });
    }
}

void EventSocket::completeCurrentWrite()
{
    const long tag = m_currentWrite->write->tag;
    notifyDelegate([tag](EventSocketDelegate &delegate, EventSocket *socket) { delegate.socketDidWriteData(*socket, tag); });
    endCurrentWrite();
}

void EventSocket::endCurrentWrite()
{
    endTimer(Side::Write);
    m_currentWrite.reset();
}
