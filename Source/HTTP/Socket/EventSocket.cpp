// The socket's state machine: creation, the threading rule, delegate dispatch, closing, and the read and
// write paths. Accepting, connecting and addresses are in EventSocketAccept.cpp, the TLS layer in
// EventSocketTLS.cpp.
//
// States (flags):
//   idle        0                                   creation, close          -> accept / connect
//   accepting   Started, accept sources live        acceptOnInterface        -> close
//   connecting  Started, lookup or connect running  connectTo...             -> didConnect / close
//   connected   Started | Connected, io source live didConnect, accept       -> close
//   securing    + StartingReadTLS / StartingWriteTLS the TLS marker reached a queue head -> secure / close
//   secure      + Secure                            handshake done           -> close
//   draining    + ForbidReadsWrites, DisconnectAfter... a disconnect-after request -> maybeClose closes
// Every transition runs on the socket queue; results of work started elsewhere (lookups, connects, trust
// answers) carry m_stateIndex and are dropped when it changed meanwhile.
#include "HTTP/Socket/EventSocket.h"

#include "HTTP/Socket/EventSocketPackets.h"
#include "HTTP/Socket/EventSocketTLS.h"
#include "Platform/Dispatch/DispatchClock.h"
#include "Platform/Dispatch/DispatchSocketSource.h"
#include "Platform/Dispatch/DispatchTimer.h"

#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

namespace {

// A read from the descriptor asks for at least this much, however little the source reported.
constexpr qsizetype kMinReadSize = 16 * 1024;
// TLS writes are encrypted in chunks of at most this size.
constexpr qsizetype kTLSWriteChunk = 32 * 1024;
// Pre-buffer bytes already handed out are dropped once they pass this size (compaction).
constexpr qsizetype kPreBufferCompactAt = 64 * 1024;

qint64 secondsToNanoseconds(double seconds)
{
    return qint64(seconds * 1e9);
}

} // namespace

const QString EventSocket::kErrorDomain = QStringLiteral("EventSocketErrorDomain");
const QString EventSocket::kPOSIXErrorDomain = QStringLiteral("POSIXErrorDomain");
const QString EventSocket::kNetDBErrorDomain = QStringLiteral("kCFStreamErrorDomainNetDB");
const QString EventSocket::kTLSErrorDomain = QStringLiteral("kCFStreamErrorDomainSSL");
const QString EventSocket::kTLSIsServer = QStringLiteral("kCFStreamSSLIsServer");
const QString EventSocket::kTLSPeerName = QStringLiteral("kCFStreamSSLPeerName");
const QString EventSocket::kTLSCertificates = QStringLiteral("kCFStreamSSLCertificates");
const QString EventSocket::kTLSManuallyEvaluateTrust = QStringLiteral("EventSocketManuallyEvaluateTrust");
const QString EventSocket::kTLSPeerID = QStringLiteral("EventSocketSSLPeerID");
const QString EventSocket::kTLSProtocolVersionMin = QStringLiteral("EventSocketSSLProtocolVersionMin");
const QString EventSocket::kTLSProtocolVersionMax = QStringLiteral("EventSocketSSLProtocolVersionMax");
const QString EventSocket::kTLSFalseStart = QStringLiteral("EventSocketSSLSessionOptionFalseStart");
const QString EventSocket::kTLSSendOneByteRecord = QStringLiteral("EventSocketSSLSessionOptionSendOneByteRecord");
const QString EventSocket::kTLSCipherSuites = QStringLiteral("EventSocketSSLCipherSuites");
const QString EventSocket::kTLSDiffieHellmanParameters = QStringLiteral("EventSocketSSLDiffieHellmanParameters");

// Delegate defaults: nothing.
std::shared_ptr<DispatchQueue> EventSocketDelegate::newSocketQueueForConnection(const QByteArray &, EventSocket &)
{
    return nullptr;
}
void EventSocketDelegate::socketDidAcceptNewSocket(EventSocket &, std::shared_ptr<EventSocket>) { }
void EventSocketDelegate::socketDidConnectToHost(EventSocket &, const QString &, quint16) { }
void EventSocketDelegate::socketDidReadData(EventSocket &, const QByteArray &, long) { }
void EventSocketDelegate::socketDidReadPartialData(EventSocket &, quint64, long) { }
double EventSocketDelegate::socketShouldTimeoutRead(EventSocket &, long, double, quint64)
{
    return 0;
}
void EventSocketDelegate::socketDidWriteData(EventSocket &, long) { }
void EventSocketDelegate::socketDidWritePartialData(EventSocket &, quint64, long) { }
double EventSocketDelegate::socketShouldTimeoutWrite(EventSocket &, long, double, quint64)
{
    return 0;
}
void EventSocketDelegate::socketDidCloseReadStream(EventSocket &) { }
void EventSocketDelegate::socketDidSecure(EventSocket &) { }
bool EventSocketDelegate::socketDidReceiveTrust(EventSocket &, const QList<QByteArray> &, std::function<void(bool)>)
{
    return false;
}
void EventSocketDelegate::socketDidDisconnect(EventSocket *, const Error &) { }

std::shared_ptr<EventSocket> EventSocket::create(std::weak_ptr<EventSocketDelegate> delegate,
                                                 std::shared_ptr<DispatchQueue> delegateQueue,
                                                 std::shared_ptr<DispatchQueue> socketQueue)
{
    return std::shared_ptr<EventSocket>(new EventSocket(std::move(delegate), std::move(delegateQueue), std::move(socketQueue)));
}

EventSocket::EventSocket(std::weak_ptr<EventSocketDelegate> delegate, std::shared_ptr<DispatchQueue> delegateQueue,
                         std::shared_ptr<DispatchQueue> socketQueue)
    : m_delegate(std::move(delegate))
    , m_delegateQueue(std::move(delegateQueue))
    , m_socketQueue(socketQueue ? std::move(socketQueue) : DispatchQueue::createSerial("EventSocket"))
{
    m_socketQueue->setSpecific(&m_isOnSocketQueueKey, this);
}

EventSocket::~EventSocket()
{
    m_flags |= Dealloc;
    runOnQueue([this] { closeWithError({}); });
    m_socketQueue->setSpecific(&m_isOnSocketQueueKey, nullptr);
}

bool EventSocket::onSocketQueue() const
{
    return DispatchQueue::currentSpecific(&m_isOnSocketQueueKey) == this;
}

void EventSocket::runOnQueue(const DispatchQueue::Work &work) const
{
    if (onSocketQueue())
        work();
    else
        m_socketQueue->sync(work);
}

void EventSocket::runAsync(DispatchQueue::Work work)
{
    if (onSocketQueue()) {
        work();
        return;
    }
    // The socket may go away before the block runs (its last owner can let go on the socket queue itself).
    m_socketQueue->async([weak = weak_from_this(), work = std::move(work)] {
        if (auto self = weak.lock())
            work();
    });
}

void EventSocket::queueAsync(std::function<void(EventSocket &)> work)
{
    m_socketQueue->async([weak = weak_from_this(), work = std::move(work)] {
        if (auto self = weak.lock())
            work(*self);
    });
}

void EventSocket::notifyDelegate(std::function<void(EventSocketDelegate &, EventSocket *)> call, bool passSocket)
{
    if (!m_delegateQueue)
        return;
    // The socket travels with the callback so that it lives until the delegate has seen it; a socket that
    // is being destroyed sends only its disconnect callback, without itself.
    std::shared_ptr<EventSocket> self = passSocket ? weak_from_this().lock() : nullptr;
    if (passSocket && !self)
        return;
    m_delegateQueue->async([delegate = m_delegate, self, call = std::move(call)] {
        if (auto target = delegate.lock())
            call(*target, self.get());
    });
}

// ---- delegate and configuration

std::shared_ptr<EventSocketDelegate> EventSocket::delegate() const
{
    std::shared_ptr<EventSocketDelegate> result;
    runOnQueue([&] { result = m_delegate.lock(); });
    return result;
}

std::shared_ptr<DispatchQueue> EventSocket::delegateQueue() const
{
    std::shared_ptr<DispatchQueue> result;
    runOnQueue([&] { result = m_delegateQueue; });
    return result;
}

void EventSocket::setDelegate(std::weak_ptr<EventSocketDelegate> delegate, bool synchronously)
{
    auto work = [this, delegate = std::move(delegate)] { m_delegate = delegate; };
    synchronously ? runOnQueue(work) : runAsync(work);
}

void EventSocket::setDelegateQueue(std::shared_ptr<DispatchQueue> queue, bool synchronously)
{
    auto work = [this, queue = std::move(queue)] { m_delegateQueue = queue; };
    synchronously ? runOnQueue(work) : runAsync(work);
}

void EventSocket::setDelegate(std::weak_ptr<EventSocketDelegate> delegate, std::shared_ptr<DispatchQueue> queue,
                              bool synchronously)
{
    auto work = [this, delegate = std::move(delegate), queue = std::move(queue)] {
        m_delegate = delegate;
        m_delegateQueue = queue;
    };
    synchronously ? runOnQueue(work) : runAsync(work);
}

#define EVENTSOCKET_CONFIG_ACCESSORS(getter, setter, bit, inverted)                                             \
    bool EventSocket::getter() const                                                                            \
    {                                                                                                           \
        bool result = false;                                                                                    \
        runOnQueue([&] { result = bool(m_config & bit) != inverted; });                                         \
        return result;                                                                                          \
    }                                                                                                           \
    void EventSocket::setter(bool value)                                                                        \
    {                                                                                                           \
        runAsync([this, value] {                                                                                \
            if (value != inverted)                                                                              \
                m_config |= bit;                                                                                \
            else                                                                                                \
                m_config &= ~bit;                                                                               \
        });                                                                                                     \
    }

EVENTSOCKET_CONFIG_ACCESSORS(isIPv4Enabled, setIPv4Enabled, IPv4Disabled, true)
EVENTSOCKET_CONFIG_ACCESSORS(isIPv6Enabled, setIPv6Enabled, IPv6Disabled, true)
EVENTSOCKET_CONFIG_ACCESSORS(isIPv4PreferredOverIPv6, setIPv4PreferredOverIPv6, PreferIPv6, true)
EVENTSOCKET_CONFIG_ACCESSORS(autoDisconnectOnClosedReadStream, setAutoDisconnectOnClosedReadStream, AllowHalfDuplex, true)
#undef EVENTSOCKET_CONFIG_ACCESSORS

bool EventSocket::isDisconnected() const
{
    bool result = false;
    runOnQueue([&] { result = !(m_flags & Started); });
    return result;
}

bool EventSocket::isConnected() const
{
    bool result = false;
    runOnQueue([&] { result = m_flags & Connected; });
    return result;
}

bool EventSocket::isSecure() const
{
    bool result = false;
    runOnQueue([&] { result = m_flags & Secure; });
    return result;
}

bool EventSocket::isIPv4() const
{
    bool result = false;
    runOnQueue([&] { result = m_socket4FD != -1; });
    return result;
}

bool EventSocket::isIPv6() const
{
    bool result = false;
    runOnQueue([&] { result = m_socket6FD != -1; });
    return result;
}

int EventSocket::socketFD() const
{
    if (!onSocketQueue())
        return -1;
    return m_socket4FD != -1 ? m_socket4FD : m_socket6FD;
}

int EventSocket::socket4FD() const
{
    return onSocketQueue() ? m_socket4FD : -1;
}

int EventSocket::socket6FD() const
{
    return onSocketQueue() ? m_socket6FD : -1;
}

void EventSocket::performBlock(const DispatchQueue::Work &work)
{
    runOnQueue(work);
}

void EventSocket::markSocketQueueTargetQueue(DispatchQueue &queue)
{
    queue.setSpecific(&m_isOnSocketQueueKey, this);
}

void EventSocket::unmarkSocketQueueTargetQueue(DispatchQueue &queue)
{
    queue.setSpecific(&m_isOnSocketQueueKey, nullptr);
}

// ---- errors

Error EventSocket::errorWithCode(ErrorCode code, const QString &message) const
{
    QString text = message;
    switch (code) {
    case ConnectTimeoutError: text = QStringLiteral("Attempt to connect to host timed out"); break;
    case ReadTimeoutError: text = QStringLiteral("Read operation timed out"); break;
    case WriteTimeoutError: text = QStringLiteral("Write operation timed out"); break;
    case ReadMaxedOutError: text = QStringLiteral("Read operation reached set maximum length"); break;
    case ClosedError: text = QStringLiteral("Socket closed by remote peer"); break;
    default: break;
    }
    return Error(kErrorDomain, code, text);
}

Error EventSocket::posixError(int code, const QString &reason)
{
    QVariantMap info;
    if (!reason.isEmpty())
        info.insert(QStringLiteral("NSLocalizedFailureReason"), reason);
    return Error(kPOSIXErrorDomain, code, QString::fromLocal8Bit(strerror(code)), info);
}

Error EventSocket::tlsError(int status, const QString &detail)
{
    QVariantMap info;
    if (!detail.isEmpty())
        info.insert(QStringLiteral("NSLocalizedFailureReason"), detail);
    return Error(kTLSErrorDomain, status, detail.isEmpty() ? QStringLiteral("TLS error %1").arg(status) : detail, info);
}

// ---- closing

void EventSocket::disconnect()
{
    runOnQueue([this] {
        if (m_flags & Started)
            closeWithError({});
    });
}

void EventSocket::disconnectAfterReading()
{
    runAsync([this] {
        if (m_flags & Started) {
            m_flags |= ForbidReadsWrites | DisconnectAfterReads;
            maybeClose();
        }
    });
}

void EventSocket::disconnectAfterWriting()
{
    runAsync([this] {
        if (m_flags & Started) {
            m_flags |= ForbidReadsWrites | DisconnectAfterWrites;
            maybeClose();
        }
    });
}

void EventSocket::disconnectAfterReadingAndWriting()
{
    runAsync([this] {
        if (m_flags & Started) {
            m_flags |= ForbidReadsWrites | DisconnectAfterReads | DisconnectAfterWrites;
            maybeClose();
        }
    });
}

void EventSocket::maybeClose()
{
    bool shouldClose = false;
    if (m_flags & DisconnectAfterReads) {
        if (m_readQueue.empty() && !m_currentRead) {
            if (m_flags & DisconnectAfterWrites)
                shouldClose = m_writeQueue.empty() && !m_currentWrite;
            else
                shouldClose = true;
        }
    } else if (m_flags & DisconnectAfterWrites) {
        shouldClose = m_writeQueue.empty() && !m_currentWrite;
    }
    if (shouldClose)
        closeWithError({});
}

void EventSocket::closeWithError(const Error &error)
{
    endConnectTimeout();
    endCurrentRead();
    endCurrentWrite();
    m_readQueue.clear();
    m_writeQueue.clear();
    m_preBuffer.clear();
    m_preBufferOffset = 0;
    m_tls.reset();

    // Each source's cancel handler closes its descriptor; without sources the descriptors close here.
    const bool hadSources = m_accept4Source || m_accept6Source || m_ioSource;
    m_accept4Source.reset();
    m_accept6Source.reset();
    m_ioSource.reset();
    if (!hadSources) {
        if (m_socket4FD != -1)
            ::close(m_socket4FD);
        if (m_socket6FD != -1)
            ::close(m_socket6FD);
    }
    m_socket4FD = -1;
    m_socket6FD = -1;

    const quint32 oldFlags = m_flags;
    m_flags = 0;
    if (oldFlags & Started) {
        const bool passSocket = !(oldFlags & Dealloc);
        notifyDelegate([error](EventSocketDelegate &delegate, EventSocket *socket) {
            delegate.socketDidDisconnect(socket, error);
        }, passSocket);
    }
}

// ---- sources

void EventSocket::setupStreams()
{
    const int fd = m_socket4FD != -1 ? m_socket4FD : m_socket6FD;
    m_ioSource = std::make_unique<DispatchSocketSource>(fd, m_socketQueue);
    std::weak_ptr<EventSocket> weak = weak_from_this();
    m_ioSource->setReadHandler([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        if ((self->m_flags & StartingReadTLS) && (self->m_flags & StartingWriteTLS))
            self->maybeStartTLS();
        else
            self->doReadData();
    });
    m_ioSource->setWriteHandler([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        self->m_flags |= SocketCanAcceptBytes;
        if ((self->m_flags & StartingReadTLS) && (self->m_flags & StartingWriteTLS))
            self->maybeStartTLS();
        else
            self->doWriteData();
    });
    m_ioSource->setCancelHandler([fd] { ::close(fd); });
    m_flags |= SocketCanAcceptBytes;
    m_ioSource->resumeRead();
}

void EventSocket::suspendReadSource()
{
    if (m_ioSource)
        m_ioSource->suspendRead();
}

void EventSocket::resumeReadSource()
{
    if (m_ioSource)
        m_ioSource->resumeRead();
}

void EventSocket::suspendWriteSource()
{
    if (m_ioSource)
        m_ioSource->suspendWrite();
}

void EventSocket::resumeWriteSource()
{
    if (m_ioSource)
        m_ioSource->resumeWrite();
}

// ---- reading

void EventSocket::readData(double timeout, long tag, quint64 maxLength)
{
    auto packet = std::make_unique<EventSocketReadPacket>();
    packet->timeout = timeout;
    packet->tag = tag;
    packet->maxLength = maxLength;
    auto item = std::make_shared<EventSocketQueueItem>();
    item->read = std::move(packet);
    runAsync([this, item] {
        if (!canEnqueue())
            return;
        m_readQueue.push_back(std::make_unique<EventSocketQueueItem>(std::move(*item)));
        maybeDequeueRead();
    });
}

void EventSocket::readDataToLength(quint64 length, double timeout, long tag)
{
    if (length == 0)
        return;
    auto packet = std::make_unique<EventSocketReadPacket>();
    packet->timeout = timeout;
    packet->tag = tag;
    packet->readLength = length;
    auto item = std::make_shared<EventSocketQueueItem>();
    item->read = std::move(packet);
    runAsync([this, item] {
        if (!canEnqueue())
            return;
        m_readQueue.push_back(std::make_unique<EventSocketQueueItem>(std::move(*item)));
        maybeDequeueRead();
    });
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
            setupReadTimer(m_currentRead->read->timeout);
            doReadData();
        }
        return;
    }
    if (m_flags & DisconnectAfterReads) {
        if ((m_flags & DisconnectAfterWrites) && (!m_writeQueue.empty() || m_currentWrite))
            return;
        closeWithError({});
    }
}

// One pass: serve the current read from the pre-buffer; when that is not enough, read the descriptor once
// and try again. Bytes past the request's end stay in the pre-buffer for the next request.
void EventSocket::doReadData()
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
        suspendReadSource();
        if (peeked == 0 && !(m_flags & HasReadEOF))
            doReadEOF();
        return;
    }

    bool done = false;
    Error error;
    quint64 total = consumeFromPreBuffer(&done, &error);
    bool eof = m_flags & HasReadEOF;
    if (!done && error.isNull() && !eof) {
        const bool waiting = !fillPreBuffer(&eof, &error);
        if (error.isNull()) {
            if (eof)
                m_flags |= HasReadEOF;
            total += consumeFromPreBuffer(&done, &error);
        }
        Q_UNUSED(waiting);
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
    int pending = 0;
    if (ioctl(fd, FIONREAD, &pending) != 0)
        pending = 0;
    const qsizetype want = std::max<qsizetype>(kMinReadSize, pending);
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
    if (m_readTimer) {
        m_readTimer->cancel();
        m_readTimer.reset();
    }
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

void EventSocket::setupReadTimer(double timeout)
{
    if (timeout < 0)
        return;
    m_readTimer = std::make_unique<DispatchTimer>(m_socketQueue);
    std::weak_ptr<EventSocket> weak = weak_from_this();
    m_readTimer->setHandler([weak] {
        if (auto self = weak.lock())
            self->doReadTimeout();
    });
    m_readTimer->schedule(DispatchClock::system().now() + secondsToNanoseconds(timeout));
    m_readTimer->resume();
}

void EventSocket::doReadTimeout()
{
    if (!m_currentRead || !m_currentRead->read)
        return;
    m_flags |= ReadsPaused;
    const long tag = m_currentRead->read->tag;
    const double elapsed = m_currentRead->read->timeout;
    const quint64 bytesDone = m_currentRead->read->bytesDone;
    if (!m_delegateQueue || m_delegate.expired()) {
        doReadTimeoutWithExtension(0);
        return;
    }
    m_delegateQueue->async([weak = weak_from_this(), delegate = m_delegate, tag, elapsed, bytesDone] {
        auto self = weak.lock();
        auto target = delegate.lock();
        if (!self)
            return;
        const double extension = target ? target->socketShouldTimeoutRead(*self, tag, elapsed, bytesDone) : 0;
        self->queueAsync([extension](EventSocket &socket) { socket.doReadTimeoutWithExtension(extension); });
    });
}

void EventSocket::doReadTimeoutWithExtension(double extension)
{
    if (!m_currentRead || !m_currentRead->read)
        return;
    if (extension > 0) {
        m_currentRead->read->timeout += extension;
        m_readTimer->schedule(DispatchClock::system().now() + secondsToNanoseconds(extension));
        m_flags &= ~ReadsPaused;
        doReadData();
    } else {
        closeWithError(errorWithCode(ReadTimeoutError));
    }
}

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
            setupWriteTimer(m_currentWrite->write->timeout);
            doWriteData();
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
        // The next write starts in a new block, so a long queue of small writes does not deepen the stack.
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
    if (m_writeTimer) {
        m_writeTimer->cancel();
        m_writeTimer.reset();
    }
    m_currentWrite.reset();
}

void EventSocket::setupWriteTimer(double timeout)
{
    if (timeout < 0)
        return;
    m_writeTimer = std::make_unique<DispatchTimer>(m_socketQueue);
    std::weak_ptr<EventSocket> weak = weak_from_this();
    m_writeTimer->setHandler([weak] {
        if (auto self = weak.lock())
            self->doWriteTimeout();
    });
    m_writeTimer->schedule(DispatchClock::system().now() + secondsToNanoseconds(timeout));
    m_writeTimer->resume();
}

void EventSocket::doWriteTimeout()
{
    if (!m_currentWrite || !m_currentWrite->write)
        return;
    m_flags |= WritesPaused;
    const long tag = m_currentWrite->write->tag;
    const double elapsed = m_currentWrite->write->timeout;
    const quint64 bytesDone = m_currentWrite->write->bytesDone;
    if (!m_delegateQueue || m_delegate.expired()) {
        doWriteTimeoutWithExtension(0);
        return;
    }
    m_delegateQueue->async([weak = weak_from_this(), delegate = m_delegate, tag, elapsed, bytesDone] {
        auto self = weak.lock();
        auto target = delegate.lock();
        if (!self)
            return;
        const double extension = target ? target->socketShouldTimeoutWrite(*self, tag, elapsed, bytesDone) : 0;
        self->queueAsync([extension](EventSocket &socket) { socket.doWriteTimeoutWithExtension(extension); });
    });
}

void EventSocket::doWriteTimeoutWithExtension(double extension)
{
    if (!m_currentWrite || !m_currentWrite->write)
        return;
    if (extension > 0) {
        m_currentWrite->write->timeout += extension;
        m_writeTimer->schedule(DispatchClock::system().now() + secondsToNanoseconds(extension));
        m_flags &= ~WritesPaused;
        doWriteData();
    } else {
        closeWithError(errorWithCode(WriteTimeoutError));
    }
}
