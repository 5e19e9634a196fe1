// The socket's state machine: creation, the threading rule, delegate dispatch, closing and the sources.
// The read and write paths are in EventSocketRead.cpp and EventSocketWrite.cpp, accepting, connecting and
// addresses in EventSocketAccept.cpp, the TLS layer in EventSocketTLS.cpp.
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

// Domain strings of the Error values built below: errorWithCode uses kErrorDomain, posixError
// kPOSIXErrorDomain, tlsError kTLSErrorDomain.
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
// Returning 0 grants no extra time, so doTimeoutWithExtension closes the socket with the side's
// time-out error.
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
    // Built only through create, so that the socket always lives in a shared_ptr; weak_from_this
    // in runAsync, notifyDelegate, the timers and the sources needs that.
    return std::shared_ptr<EventSocket>(new EventSocket(std::move(delegate), std::move(delegateQueue), std::move(socketQueue)));
}

EventSocket::EventSocket(std::weak_ptr<EventSocketDelegate> delegate, std::shared_ptr<DispatchQueue> delegateQueue,
                         std::shared_ptr<DispatchQueue> socketQueue)
    : m_delegate(std::move(delegate))
    , m_delegateQueue(std::move(delegateQueue))
    , m_socketQueue(socketQueue ? std::move(socketQueue) : DispatchQueue::createSerial("EventSocket"))
{
    // Marks the queue with this socket so onSocketQueue can tell, from inside any block, whether
    // it already runs there.
    m_socketQueue->setSpecific(&m_isOnSocketQueueKey, this);
}

EventSocket::~EventSocket()
{
    // Every block that touches the socket holds it strongly while it runs (sources, timers and queued
    // requests keep it weakly and lock it first), so once the last reference is gone nothing else runs on
    // it: the close happens here, on whichever thread let go, without waiting for the socket queue (which
    // that thread may itself be holding up).
    m_flags |= Dealloc;
    // Dealloc makes closeWithError send the disconnect notice without the socket, and only when
    // the socket had started.
    closeWithError({});
    // Removes the mark, since the queue may be shared and outlive this socket.
    m_socketQueue->setSpecific(&m_isOnSocketQueueKey, nullptr);
}

bool EventSocket::onSocketQueue() const
{
    return DispatchQueue::currentSpecific(&m_isOnSocketQueueKey) == this;
}

void EventSocket::runOnQueue(const DispatchQueue::Work &work) const
{
    // Runs inline when already on the socket queue, since a sync onto the queue the caller is
    // running on would wait for itself.
    if (onSocketQueue())
        work();
    else
        m_socketQueue->sync(work);
}

void EventSocket::runAsync(DispatchQueue::Work work)
{
    // On the socket queue the work runs at once, before runAsync returns, rather than after the
    // current block.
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
    // Always queued, even from the socket queue, so the work runs after the current block; the
    // socket is locked again first and the work skipped if it is gone.
    m_socketQueue->async([weak = weak_from_this(), work = std::move(work)] {
        if (auto self = weak.lock())
            work(*self);
    });
}

void EventSocket::notifyDelegate(Notice call, bool passSocket)
{
    if (!m_delegateQueue)
        return;
    // The socket travels with the callback so that it lives until the delegate has seen it; a socket that
    // is being destroyed sends only its disconnect callback, without itself.
    std::shared_ptr<EventSocket> self = passSocket ? weak_from_this().lock() : nullptr;
    if (passSocket && !self)
        return;
    // On the queue it shares with its delegate the socket keeps the notices, and one block tells them all,
    // with those the delegate's callbacks give rise to (the next head line, the answer written): a block
    // for each was a queue round trip per head line.
    if (self && m_delegateQueue == m_socketQueue && onSocketQueue()) {
        m_pendingNotices.emplace_back(m_delegate, std::move(call));
        // A block already queued, or a running source handler (runSourceHandler sets the flag),
        // tells this notice along with the others.
        if (m_noticesScheduled)
            return;
        m_noticesScheduled = true;
        m_socketQueue->async([self] { self->deliverPendingNotices(); });
        return;
    }
    // Otherwise each notice is its own block on the delegate queue: a delegate gone by then hears
    // nothing, and self keeps the socket alive until the block runs (null for a destroyed socket's
    // disconnect).
    m_delegateQueue->async([delegate = m_delegate, self, call = std::move(call)] {
        if (auto target = delegate.lock())
            call(*target, self.get());
    });
}

void EventSocket::runSourceHandler(const std::function<void()> &handler)
{
    // The notices the handler gives rise to are told as it ends, on the thread that runs it (with a queue
    // that polls on its own thread, the whole request), unless a block to tell earlier ones is queued.
    const bool tellsNotices = !m_noticesScheduled;
    m_noticesScheduled = true;
    handler();
    if (tellsNotices)
        deliverPendingNotices();
}

void EventSocket::deliverPendingNotices()
{
    // Loops until the list is empty because a delegate callback may call notifyDelegate again on
    // this queue; while m_noticesScheduled stays true those notices are appended here and told by
    // this same loop.
    while (!m_pendingNotices.empty()) {
        auto [delegate, call] = std::move(m_pendingNotices.front());
        m_pendingNotices.pop_front();
        if (auto target = delegate.lock())
            call(*target, this);
    }
    // Cleared only once the list is empty, so a notice added after this queues a new block.
    m_noticesScheduled = false;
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
    // Synchronously, the change is made before the call returns; otherwise it is queued, or made
    // at once when already on the socket queue.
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

// With inverted true a bit stores the opposite of its property: setIPv4Enabled(true) gives value
// != inverted false and clears IPv4Disabled, and isIPv4Enabled then reads false != true, that is
// true. Getters wait for the socket queue; setters do not.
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
    // Only a socket without Started counts as disconnected, so one that is accepting or still
    // connecting does not.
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
    // The descriptors are given out only on the socket queue, where they cannot be closed
    // meanwhile; anywhere else the answer is -1.
    if (!onSocketQueue())
        return -1;
    // The IPv4 descriptor comes first when both are open.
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

// Blocks run on the marked queue count as on the socket queue for onSocketQueue, runOnQueue and
// the descriptor getters; unmarkSocketQueueTargetQueue removes the mark again.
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
    // For the five codes below the fixed text replaces `message`; any other code keeps the
    // caller's message.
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
    // The text is the C library's description of errno `code`; a non-empty reason goes into the
    // info map.
    return Error(kPOSIXErrorDomain, code, QString::fromLocal8Bit(strerror(code)), info);
}

Error EventSocket::tlsError(int status, const QString &detail)
{
    QVariantMap info;
    if (!detail.isEmpty())
        info.insert(QStringLiteral("NSLocalizedFailureReason"), detail);
    // Without detail the text is built from the status alone: status 5 gives "TLS error 5".
    return Error(kTLSErrorDomain, status, detail.isEmpty() ? QStringLiteral("TLS error %1").arg(status) : detail, info);
}

// ---- closing

void EventSocket::disconnect()
{
    runOnQueue([this] {
        // A socket that never started, or has already closed, is left alone, so it sends no second
        // disconnect notice.
        if (m_flags & Started)
            closeWithError({});
    });
}

void EventSocket::disconnectAfterReading()
{
    runAsync([this] {
        if (m_flags & Started) {
            // The flags are set before maybeClose, which closes at once when nothing is pending;
            // otherwise the socket stays open with these flags set.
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
    // With both flags it closes only when both queues are empty and neither side has a current
    // packet: one read still pending keeps it open even with no writes left.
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
    // Timers and current packets end first, then the queues, buffers and TLS state go, then the
    // descriptors and flags, so the disconnect notice comes last.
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
    m_acceptPause.reset();
    m_acceptPaused = false;
    if (!hadSources) {
        if (m_socket4FD != -1)
            ::close(m_socket4FD);
        if (m_socket6FD != -1)
            ::close(m_socket6FD);
    }
    m_socket4FD = -1;
    m_socket6FD = -1;

    // Flags are zeroed before the notice, so a later close, such as the destructor's, finds
    // Started clear and sends no second notice.
    const quint32 oldFlags = m_flags;
    m_flags = 0;
    if (oldFlags & Started) {
        // A socket being destroyed has Dealloc set, so the delegate gets a null socket instead of
        // one that will not outlive the call.
        const bool passSocket = !(oldFlags & Dealloc);
        notifyDelegate([error](EventSocketDelegate &delegate, EventSocket *socket) {
            delegate.socketDidDisconnect(socket, error);
        }, passSocket);
    }
}

// ---- sources

void EventSocket::setupStreams()
{
    // One descriptor carries the connection's reads and writes, the IPv4 one when both are open.
    const int fd = m_socket4FD != -1 ? m_socket4FD : m_socket6FD;
    m_ioSource = std::make_unique<DispatchSocketSource>(fd, m_socketQueue);
    std::weak_ptr<EventSocket> weak = weak_from_this();
    // Each handler holds the socket weakly and skips the event when the socket is already gone.
    m_ioSource->setReadHandler([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        self->runSourceHandler([&] {
            // While both TLS-start flags are set, readiness on either side starts TLS instead of
            // moving data.
            if ((self->m_flags & StartingReadTLS) && (self->m_flags & StartingWriteTLS))
                self->maybeStartTLS();
            else
                self->doReadData();
        });
    });
    m_ioSource->setWriteHandler([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        self->runSourceHandler([&] {
            // Records that the socket can take bytes again before the write path or the TLS start
            // acts on it.
            self->m_flags |= SocketCanAcceptBytes;
            if ((self->m_flags & StartingReadTLS) && (self->m_flags & StartingWriteTLS))
                self->maybeStartTLS();
            else
                self->doWriteData();
        });
    });
    // The descriptor is captured by value because closeWithError sets m_socket4FD and m_socket6FD
    // to -1 after dropping the source.
    m_ioSource->setCancelHandler([fd] { ::close(fd); });
    // A new connection counts as writable at once; only the read side is resumed here.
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

// ---- time-outs of the current read or write

void EventSocket::setupTimer(Side side, double timeout)
{
    // A negative time-out means no timer for this packet.
    if (timeout < 0)
        return;
    SideTimer &timer = sideTimer(side);
    // The deadline is in nanoseconds: a time-out of 2.5 adds 2,500,000,000 to now.
    timer.deadline = DispatchClock::system().now() + qint64(timeout * 1e9);
    // A timer already armed at or before the new deadline is kept; when it fires, timerFired sees
    // the later deadline and arms itself again for it.
    if (timer.armedAt >= 0 && timer.armedAt <= timer.deadline)
        return;
    timer.armedAt = timer.deadline;
    // An armed-later or idle timer is rescheduled; a side's first timer is made once and resumed.
    if (timer.timer) {
        timer.timer->schedule(timer.deadline);
        return;
    }
    timer.timer = std::make_unique<DispatchTimer>(m_socketQueue);
    timer.timer->setHandler([weak = weak_from_this(), side] {
        if (auto self = weak.lock())
            self->timerFired(side);
    });
    timer.timer->schedule(timer.deadline);
    timer.timer->resume();
}

void EventSocket::timerFired(Side side)
{
    SideTimer &timer = sideTimer(side);
    // Not armed from now on, so the next setupTimer call schedules it again.
    timer.armedAt = -1;
    // A negative deadline means no time-out is pending, so the firing is ignored.
    if (timer.deadline < 0)
        return;
    // Fired before a deadline that was moved later: armed again for that deadline.
    if (DispatchClock::system().now() < timer.deadline) {
        timer.armedAt = timer.deadline;
        timer.timer->schedule(timer.deadline);
        return;
    }
    timer.deadline = -1;
    doTimeout(side);
}

// The side's current packet: its tag, time-out and progress; null without one.
EventSocket::TimedRequest EventSocket::timedRequest(Side side)
{
    // Gives a pointer to the packet's time-out, so doTimeoutWithExtension can add the extension to
    // it in place.
    if (side == Side::Read && m_currentRead && m_currentRead->read)
        return {&m_currentRead->read->timeout, m_currentRead->read->tag, m_currentRead->read->bytesDone};
    if (side == Side::Write && m_currentWrite && m_currentWrite->write)
        return {&m_currentWrite->write->timeout, m_currentWrite->write->tag, m_currentWrite->write->bytesDone};
    return {};
}

// Pauses the side and asks the delegate for more time, back on the socket queue with its answer.
void EventSocket::doTimeout(Side side)
{
    const TimedRequest request = timedRequest(side);
    if (!request.timeout)
        return;
    // The side stays paused while the delegate is asked on its own queue.
    m_flags |= side == Side::Read ? ReadsPaused : WritesPaused;
    // Without a delegate to ask it counts as no extension, which closes the socket at once.
    if (!m_delegateQueue || m_delegate.expired()) {
        doTimeoutWithExtension(side, 0);
        return;
    }
    // The block holds the socket weakly and does nothing once it is gone; the answer returns
    // through queueAsync, which checks the socket again on its own queue.
    m_delegateQueue->async([weak = weak_from_this(), delegate = m_delegate, side, tag = request.tag,
                            elapsed = *request.timeout, bytesDone = request.bytesDone] {
        auto self = weak.lock();
        auto target = delegate.lock();
        if (!self)
            return;
        double extension = 0;
        if (target) {
            extension = side == Side::Read ? target->socketShouldTimeoutRead(*self, tag, elapsed, bytesDone)
                                           : target->socketShouldTimeoutWrite(*self, tag, elapsed, bytesDone);
        }
        self->queueAsync([side, extension](EventSocket &socket) { socket.doTimeoutWithExtension(side, extension); });
    });
}

void EventSocket::doTimeoutWithExtension(Side side, double extension)
{
    // Looked up again: if the side has no current packet by the time the answer comes, the answer
    // is ignored.
    const TimedRequest request = timedRequest(side);
    if (!request.timeout)
        return;
    // An extension of zero or less closes the socket with the side's time-out error.
    if (extension <= 0) {
        closeWithError(errorWithCode(side == Side::Read ? ReadTimeoutError : WriteTimeoutError));
        return;
    }
    *request.timeout += extension;
    setupTimer(side, extension);
    // The side is unpaused and its work resumes at once.
    if (side == Side::Read) {
        m_flags &= ~ReadsPaused;
        doReadData();
    } else {
        m_flags &= ~WritesPaused;
        doWriteData();
    }
}
