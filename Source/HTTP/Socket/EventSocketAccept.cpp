// Listening and accepting, outgoing connects, host look-up and the address utilities of EventSocket.
#include "HTTP/Socket/EventSocket.h"

#include "HTTP/HTTPLog.h"
#include "HTTP/Socket/EventSocketPackets.h"
#include "Platform/Dispatch/DispatchClock.h"
#include "Platform/Dispatch/DispatchSocketSource.h"
#include "Platform/Dispatch/DispatchTimer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// Backlog handed to listen() for each listening descriptor; the kernel may lower it to its own
// limit.
constexpr int kListenBacklog = 1024;
// One readiness event accepts at most this many connections before others get the queue.
constexpr int kMaxAcceptsPerEvent = 64;
// How long accepting rests when the process is out of descriptors.
constexpr qint64 kAcceptPauseNanoseconds = 100'000'000;

// Socket addresses travel through the whole class as raw record bytes in a QByteArray; this copies
// exactly `length` bytes of the record, so the array's size is the record's size.
QByteArray addressBytes(const void *address, socklen_t length)
{
    return QByteArray(static_cast<const char *>(address), int(length));
}

// `host` must already be in network order (callers pass htonl(...)); only the port is converted
// here. The zero-initialised record leaves the padding bytes zero.
QByteArray makeAddress4(in_addr_t host, quint16 port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = host;
    return addressBytes(&address, sizeof(address));
}

// Builds an IPv6 record in the same way; flow information and scope id stay zero.
QByteArray makeAddress6(const in6_addr &host, quint16 port)
{
    sockaddr_in6 address {};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    address.sin6_addr = host;
    return addressBytes(&address, sizeof(address));
}

// Reads the family from the first bytes of the record. An array too short to hold even the family
// gives AF_UNSPEC, so every family test below fails on it.
int addressFamily(const QByteArray &address)
{
    if (address.size() < qsizetype(sizeof(sa_family_t)))
        return AF_UNSPEC;
    sa_family_t family;
    memcpy(&family, address.constData(), sizeof(family));
    return family;
}

// The caller must pass a full IPv4 or IPv6 record; the port is written in network order without
// checking the array's size.
void setPort(QByteArray &address, quint16 port)
{
    const quint16 network = htons(port);
    // Both record kinds keep the port right after the family.
    memcpy(address.data() + offsetof(sockaddr_in, sin_port), &network, sizeof(network));
}

// getsockname on the descriptor; a descriptor of -1 or a failed call gives an empty array, which
// the host and port helpers turn into an empty string and 0.
QByteArray localAddressOf(int fd)
{
    sockaddr_storage address {};
    socklen_t length = sizeof(address);
    if (fd == -1 || getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return {};
    return addressBytes(&address, length);
}

// getpeername works the same way. On a listener or a socket not yet connected the call fails and
// the result is empty.
QByteArray peerAddressOf(int fd)
{
    sockaddr_storage address {};
    socklen_t length = sizeof(address);
    if (fd == -1 || getpeername(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return {};
    return addressBytes(&address, length);
}

} // namespace

// ---- address utilities

bool EventSocket::isIPv4Address(const QByteArray &address)
{
    // Needs at least a whole sockaddr_in, so longer records such as a sockaddr_storage copy also
    // pass. connectToAddress uses the stricter exact-size test.
    return address.size() >= qsizetype(sizeof(sockaddr_in)) && addressFamily(address) == AF_INET;
}

// The IPv6 counterpart, requiring at least a whole sockaddr_in6.
bool EventSocket::isIPv6Address(const QByteArray &address)
{
    return address.size() >= qsizetype(sizeof(sockaddr_in6)) && addressFamily(address) == AF_INET6;
}

// Tries IPv6 first, then IPv4. The record is memcpy'd into a local struct rather than cast in
// place, because QByteArray data need not be aligned for the struct. Each output pointer is
// optional. A record of neither family returns false and leaves the outputs untouched.
bool EventSocket::getHost(QString *host, quint16 *port, int *family, const QByteArray &address)
{
    // INET6_ADDRSTRLEN is large enough for the text of either family.
    char text[INET6_ADDRSTRLEN] = {};
    if (isIPv6Address(address)) {
        sockaddr_in6 record;
        memcpy(&record, address.constData(), sizeof(record));
        if (host)
            *host = inet_ntop(AF_INET6, &record.sin6_addr, text, sizeof(text)) ? QString::fromLatin1(text) : QString();
        if (port)
            *port = ntohs(record.sin6_port);
        if (family)
            *family = AF_INET6;
        return true;
    }
    if (isIPv4Address(address)) {
        sockaddr_in record;
        memcpy(&record, address.constData(), sizeof(record));
        if (host)
            *host = inet_ntop(AF_INET, &record.sin_addr, text, sizeof(text)) ? QString::fromLatin1(text) : QString();
        if (port)
            *port = ntohs(record.sin_port);
        if (family)
            *family = AF_INET;
        return true;
    }
    return false;
}

// Empty for anything that is not an IPv4 or IPv6 record.
QString EventSocket::hostFromAddress(const QByteArray &address)
{
    QString host;
    return getHost(&host, nullptr, nullptr, address) ? host : QString();
}

// The port in host order, or 0 when the record is not recognised.
quint16 EventSocket::portFromAddress(const QByteArray &address)
{
    quint16 port = 0;
    return getHost(nullptr, &port, nullptr, address) ? port : 0;
}

// Runs on the socket queue so the descriptors are read there. It prefers the IPv4 descriptor when
// both are set; a connected socket holds only one of them.
QString EventSocket::connectedHost() const
{
    QString result;
    runOnQueue([&] { result = hostFromAddress(peerAddressOf(m_socket4FD != -1 ? m_socket4FD : m_socket6FD)); });
    return result;
}

quint16 EventSocket::connectedPort() const
{
    quint16 result = 0;
    runOnQueue([&] { result = portFromAddress(peerAddressOf(m_socket4FD != -1 ? m_socket4FD : m_socket6FD)); });
    return result;
}

QString EventSocket::localHost() const
{
    QString result;
    runOnQueue([&] { result = hostFromAddress(localAddressOf(m_socket4FD != -1 ? m_socket4FD : m_socket6FD)); });
    return result;
}

// On a listener with both families open this reports the IPv4 listener's port; localPort4 and
// localPort6 give each family's port separately.
quint16 EventSocket::localPort() const
{
    quint16 result = 0;
    runOnQueue([&] { result = portFromAddress(localAddressOf(m_socket4FD != -1 ? m_socket4FD : m_socket6FD)); });
    return result;
}

// A family whose descriptor is -1 gives 0.
quint16 EventSocket::localPort4() const
{
    quint16 result = 0;
    runOnQueue([&] { result = portFromAddress(localAddressOf(m_socket4FD)); });
    return result;
}

quint16 EventSocket::localPort6() const
{
    quint16 result = 0;
    runOnQueue([&] { result = portFromAddress(localAddressOf(m_socket6FD)); });
    return result;
}

// Prefers the IPv6 descriptor, the reverse of connectedHost and localHost. On a socket holding one
// descriptor both orders pick the same one.
QByteArray EventSocket::connectedAddress() const
{
    QByteArray result;
    runOnQueue([&] { result = peerAddressOf(m_socket6FD != -1 ? m_socket6FD : m_socket4FD); });
    return result;
}

QByteArray EventSocket::localAddress() const
{
    QByteArray result;
    runOnQueue([&] { result = localAddressOf(m_socket6FD != -1 ? m_socket6FD : m_socket4FD); });
    return result;
}

// Splits the description at its first colon. For example, "en0:8080" with port 0 gives interface
// "en0" and port 8080. A port given explicitly wins over the suffix.
void EventSocket::getInterfaceAddress(QByteArray *address4, QByteArray *address6, const QString &description,
                                      quint16 port)
{
    QByteArray result4, result6;
    const qsizetype colon = description.indexOf(QLatin1Char(':'));
    const QString interface = colon < 0 ? description : description.left(colon);
    // A suffix that is not a number, or falls outside 1..65535, is ignored, and the port stays as
    // passed.
    if (colon >= 0 && port == 0) {
        bool ok = false;
        const int value = description.mid(colon + 1).toInt(&ok);
        if (ok && value >= 1 && value <= 65535)
            port = quint16(value);
    }

    // An empty interface, ":8080" included, binds the wildcard address of both families.
    if (interface.isEmpty()) {
        result4 = makeAddress4(htonl(INADDR_ANY), port);
        result6 = makeAddress6(in6addr_any, port);
    } else if (interface == QLatin1String("localhost") || interface == QLatin1String("loopback")) {
        result4 = makeAddress4(htonl(INADDR_LOOPBACK), port);
        result6 = makeAddress6(in6addr_loopback, port);
    } else {
        // Any other text is matched against each interface's name or numeric address text. The
        // isEmpty guards keep only the first match per family, and the port is then written over
        // whatever the interface record carried. A family with no match, or a failed getifaddrs,
        // leaves that result empty; callers treat this as the interface lacking that family.
        ifaddrs *list = nullptr;
        if (getifaddrs(&list) == 0) {
            for (ifaddrs *entry = list; entry; entry = entry->ifa_next) {
                if (!entry->ifa_addr)
                    continue;
                const int family = entry->ifa_addr->sa_family;
                if (family == AF_INET && result4.isEmpty()) {
                    // Only the fixed-size record of the entry's family is copied.
                    const QByteArray address = addressBytes(entry->ifa_addr, sizeof(sockaddr_in));
                    if (interface == QLatin1String(entry->ifa_name) || interface == hostFromAddress(address)) {
                        result4 = address;
                        setPort(result4, port);
                    }
                } else if (family == AF_INET6 && result6.isEmpty()) {
                    const QByteArray address = addressBytes(entry->ifa_addr, sizeof(sockaddr_in6));
                    if (interface == QLatin1String(entry->ifa_name) || interface == hostFromAddress(address)) {
                        result6 = address;
                        setPort(result6, port);
                    }
                }
            }
            freeifaddrs(list);
        }
    }
    // Each output that is given is always assigned, so an empty result overwrites what the caller
    // held.
    if (address4)
        *address4 = result4;
    if (address6)
        *address6 = result6;
}

// ---- accepting

bool EventSocket::acceptOnPort(quint16 port, Error *error)
{
    // Listens on every interface of the enabled families.
    return acceptOnInterface({}, port, error);
}

// Creates a listener in this order: socket, non-blocking, address reuse, IPv6-only, bind, listen.
// Any failing step closes the descriptor, returns -1 and reports errno as a POSIX error.
int EventSocket::createListeningSocket(int family, const QByteArray &address, Error *error)
{
    // SOCK_CLOEXEC keeps the listener out of child processes started with exec.
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd == -1) {
        Error::set(error, posixError(errno, QStringLiteral("Error in socket() function")));
        return -1;
    }
    // errno is read into the error before close runs, so close cannot overwrite the code being
    // reported.
    auto fail = [&](const char *reason) {
        Error::set(error, posixError(errno, QString::fromLatin1(reason)));
        ::close(fd);
        return -1;
    };
    // Non-blocking, so an accept in the read handler returns at once when nothing is pending
    // instead of stalling the socket queue.
    if (fcntl(fd, F_SETFL, O_NONBLOCK) == -1)
        return fail("Error enabling non-blocking IO on socket (fcntl)");
    const int on = 1;
    // Lets the port be bound again while connections from an earlier listener still linger in
    // TIME_WAIT.
    if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) == -1)
        return fail("Error enabling address reuse (setsockopt)");
    // The IPv6 listener takes IPv6 only: the IPv4 listener owns the IPv4 side of the same port, and on a
    // dual-stack system an IPv6 socket would otherwise claim it too and fail to bind.
    if (family == AF_INET6 && setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof(on)) == -1)
        return fail("Error enabling IPv6-only mode (setsockopt)");
    if (::bind(fd, reinterpret_cast<const sockaddr *>(address.constData()), socklen_t(address.size())) == -1)
        return fail("Error in bind() function");
    if (::listen(fd, kListenBacklog) == -1)
        return fail("Error in listen() function");
    return fd;
}

// All of this runs synchronously on the socket queue. The checks go delegate, delegate queue,
// families, not started. After them the IPv4 listener is opened first, then the IPv6 one, then
// their readiness sources, and Started is set last, only once every step has succeeded.
bool EventSocket::acceptOnInterface(const QString &interface, quint16 port, Error *error)
{
    bool result = false;
    runOnQueue([&] {
        if (m_delegate.expired())
            return void(Error::set(error, errorWithCode(BadConfigError, QStringLiteral("Attempting to accept without a delegate. Set a delegate first."))));
        if (!m_delegateQueue)
            return void(Error::set(error, errorWithCode(BadConfigError, QStringLiteral("Attempting to accept without a delegate queue. Set a delegate queue first."))));
        if ((m_config & IPv4Disabled) && (m_config & IPv6Disabled))
            return void(Error::set(error, errorWithCode(BadConfigError, QStringLiteral("Both IPv4 and IPv6 have been disabled. Must enable at least one protocol first."))));
        if (m_flags & Started)
            return void(Error::set(error, errorWithCode(BadConfigError, QStringLiteral("Attempting to accept while connected or accepting connections. Disconnect first."))));
        // A listener carries no reads or writes, so anything queued before is dropped.
        m_readQueue.clear();
        m_writeQueue.clear();

        QByteArray address4, address6;
        getInterfaceAddress(&address4, &address6, interface, port);
        if (address4.isEmpty() && address6.isEmpty())
            return void(Error::set(error, errorWithCode(BadParamError, QStringLiteral("Unknown interface. Specify valid interface by name (e.g. \"en1\") or IP address."))));
        if ((m_config & IPv4Disabled) && address6.isEmpty())
            return void(Error::set(error, errorWithCode(BadParamError, QStringLiteral("IPv4 has been disabled and specified interface doesn't support IPv6."))));
        if ((m_config & IPv6Disabled) && address4.isEmpty())
            return void(Error::set(error, errorWithCode(BadParamError, QStringLiteral("IPv6 has been disabled and specified interface doesn't support IPv4."))));
        // A family is used only when it is enabled and the interface has an address for it.
        const bool enable4 = !(m_config & IPv4Disabled) && !address4.isEmpty();
        const bool enable6 = !(m_config & IPv6Disabled) && !address6.isEmpty();

        if (enable4) {
            m_socket4FD = createListeningSocket(AF_INET, address4, error);
            // The IPv4 failure is already in `error`, and nothing else has been opened yet.
            if (m_socket4FD == -1)
                return;
        }
        if (enable6) {
            // Port 0 let the kernel pick a free port for IPv4, and the IPv6 listener is bound to
            // that same number. For example, acceptOnPort(0) might give IPv4 port 54321 and then
            // IPv6 port 54321.
            if (enable4 && portFromAddress(address6) == 0)
                setPort(address6, portFromAddress(localAddressOf(m_socket4FD)));
            // A separate Error, so an IPv6 failure does not overwrite the caller's error when IPv4
            // carries on alone.
            Error error6;
            m_socket6FD = createListeningSocket(AF_INET6, address6, &error6);
            if (m_socket6FD == -1) {
                // When IPv6 was the only family requested, its failure is the call's failure.
                if (!enable4) {
                    Error::set(error, error6);
                    return;
                }
                // A host without IPv6 (or with it switched off) still serves over IPv4; the owner learns of
                // it from the log.
                HTTPLog::warning(QStringLiteral("EventSocket: IPv6 listener unavailable, serving IPv4 only: %1")
                                     .arg(error6.toString()));
            }
        }

        // Handlers hold the socket weakly, so a listener's sources never keep the socket alive.
        std::weak_ptr<EventSocket> weak = weak_from_this();
        // Each source owns its descriptor: closing it is left to the source's cancel handler,
        // never to this function.
        auto makeSource = [&](int fd) {
            auto source = std::make_unique<DispatchSocketSource>(fd, m_socketQueue);
            source->setReadHandler([weak, fd] {
                auto self = weak.lock();
                if (!self)
                    return;
                // One readiness event accepts until doAccept returns false (nothing pending, or an
                // error) or kMaxAcceptsPerEvent connections have been taken. Connections still
                // pending wait for a later event, so other blocks on the socket queue get their
                // turn.
                for (int i = 0; i < kMaxAcceptsPerEvent && self->doAccept(fd); ++i) { }
            });
            source->setCancelHandler([fd] { ::close(fd); });
            source->resumeRead();
            return source;
        };
        if (m_socket4FD != -1)
            m_accept4Source = makeSource(m_socket4FD);
        if (m_socket6FD != -1)
            m_accept6Source = makeSource(m_socket6FD);
        m_flags |= Started;
        result = true;
    });
    return result;
}

// Returns true when a connection was taken off the backlog, even one closed at once, and false
// when accept failed, which ends the loop in the read handler. accept4 sets non-blocking and
// close-on-exec in the same call.
bool EventSocket::doAccept(int listenFD)
{
    sockaddr_storage address {};
    socklen_t length = sizeof(address);
    const int fd = ::accept4(listenFD, reinterpret_cast<sockaddr *>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd == -1) {
        // Only running out of descriptors or memory pauses accepting; EAGAIN, once the backlog is
        // drained, just ends the loop.
        if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
            pauseAccepting();
        return false;
    }
    const int on = 1;
    // Heads and small bodies go out at once rather than waiting for the peer's acknowledgement.
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    // With no delegate queue the connection is dropped but true is returned, so the backlog keeps
    // draining.
    if (!m_delegateQueue) {
        ::close(fd);
        return true;
    }
    // The peer record keeps the length accept reported.
    const QByteArray peer = addressBytes(&address, length);
    // The family of the new socket follows the listener that accepted it.
    const bool isIPv4 = listenFD == m_socket4FD;
    // The block holds the listener strongly, so it still exists when the delegate is asked about
    // it.
    std::shared_ptr<EventSocket> listener = shared_from_this();
    // On the delegate queue, a vanished delegate means the descriptor is closed. Otherwise the
    // delegate picks the new socket's queue, and the socket is made with the same delegate and
    // delegate queue.
    m_delegateQueue->async([listener, delegate = m_delegate, delegateQueue = m_delegateQueue, peer, fd, isIPv4] {
        auto target = delegate.lock();
        if (!target) {
            ::close(fd);
            return;
        }
        std::shared_ptr<DispatchQueue> queue = target->newSocketQueueForConnection(peer, *listener);
        std::shared_ptr<EventSocket> socket = EventSocket::create(delegate, delegateQueue, queue);
        if (isIPv4)
            socket->m_socket4FD = fd;
        else
            socket->m_socket6FD = fd;
        // The descriptor and flags are set directly before the socket's own queue has run
        // anything.
        socket->m_flags = Started | Connected;
        // Setup runs later on the new socket's queue, through queueAsync, which holds the socket
        // weakly. Reads and writes the delegate queues in socketDidAcceptNewSocket wait until this
        // block dequeues them. A socket disconnected or released by then is skipped.
        socket->queueAsync([](EventSocket &self) {
            if (self.m_flags & Connected) {
                self.setupStreams();
                self.maybeDequeueRead();
                self.maybeDequeueWrite();
            }
        });
        target->socketDidAcceptNewSocket(*listener, socket);
    });
    return true;
}

// Suspends both listener sources and wakes them kAcceptPauseNanoseconds (100 ms) later.
// m_acceptPaused keeps a second failure during the same pause from logging or rescheduling again.
void EventSocket::pauseAccepting()
{
    if (m_acceptPaused)
        return;
    m_acceptPaused = true;
    HTTPLog::warning(QStringLiteral("EventSocket: cannot accept more connections now (%1); pausing")
                         .arg(QString::fromLocal8Bit(strerror(errno))));
    if (m_accept4Source)
        m_accept4Source->suspendRead();
    if (m_accept6Source)
        m_accept6Source->suspendRead();
    // The timer is created once, on the first pause, and reused by every later one.
    if (!m_acceptPause) {
        m_acceptPause = std::make_unique<DispatchTimer>(m_socketQueue);
        std::weak_ptr<EventSocket> weak = weak_from_this();
        // Clears the pause and resumes both sources; a timer firing when no pause is in effect
        // does nothing.
        m_acceptPause->setHandler([weak] {
            auto self = weak.lock();
            if (!self || !self->m_acceptPaused)
                return;
            self->m_acceptPaused = false;
            if (self->m_accept4Source)
                self->m_accept4Source->resumeRead();
            if (self->m_accept6Source)
                self->m_accept6Source->resumeRead();
        });
        // Resumed only when created; later pauses only reschedule it.
        m_acceptPause->resume();
    }
    m_acceptPause->schedule(DispatchClock::system().now() + kAcceptPauseNanoseconds);
}

// ---- connecting

QList<QByteArray> EventSocket::lookupHost(const QString &host, quint16 port, Error *error)
{
    if (host == QLatin1String("localhost") || host == QLatin1String("loopback"))
        return {makeAddress4(htonl(INADDR_LOOPBACK), port), makeAddress6(in6addr_loopback, port)};
    addrinfo hints {};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    addrinfo *results = nullptr;
    const int status = getaddrinfo(host.toUtf8().constData(), QByteArray::number(port).constData(), &hints, &results);
    // Resolver failures are reported in kNetDBErrorDomain with the getaddrinfo code.
    if (status != 0) {
        Error::set(error, kNetDBErrorDomain, status, QString::fromLatin1(gai_strerror(status)));
        return {};
    }
    QList<QByteArray> addresses;
    // Keeps IPv4 and IPv6 records in the resolver's order and skips other families. If none
    // remain, EAI_FAIL is reported alongside the empty list.
    for (addrinfo *entry = results; entry; entry = entry->ai_next) {
        if (entry->ai_family == AF_INET || entry->ai_family == AF_INET6)
            addresses.append(addressBytes(entry->ai_addr, entry->ai_addrlen));
    }
    freeaddrinfo(results);
    if (addresses.isEmpty())
        Error::set(error, kNetDBErrorDomain, EAI_FAIL, QString::fromLatin1(gai_strerror(EAI_FAIL)));
    return addresses;
}

// Shared checks for both connect calls, run on the socket queue. Each failure returns the result
// of Error::set. An interface is resolved with port 0, so a local port binds only when the
// description carries ":port".
bool EventSocket::preConnect(const QString &interface, Error *error)
{
    if (m_delegate.expired())
        return Error::set(error, errorWithCode(BadConfigError, QStringLiteral("Attempting to connect without a delegate. Set a delegate first.")));
    if (!m_delegateQueue)
        return Error::set(error, errorWithCode(BadConfigError, QStringLiteral("Attempting to connect without a delegate queue. Set a delegate queue first.")));
    if (m_flags & Started)
        return Error::set(error, errorWithCode(BadConfigError, QStringLiteral("Attempting to connect while connected or accepting connections. Disconnect first.")));
    if ((m_config & IPv4Disabled) && (m_config & IPv6Disabled))
        return Error::set(error, errorWithCode(BadConfigError, QStringLiteral("Both IPv4 and IPv6 have been disabled. Must enable at least one protocol first.")));
    if (!interface.isEmpty()) {
        QByteArray address4, address6;
        getInterfaceAddress(&address4, &address6, interface, 0);
        if (address4.isEmpty() && address6.isEmpty())
            return Error::set(error, errorWithCode(BadParamError, QStringLiteral("Unknown interface. Specify valid interface by name (e.g. \"en1\") or IP address.")));
        if ((m_config & IPv4Disabled) && address6.isEmpty())
            return Error::set(error, errorWithCode(BadParamError, QStringLiteral("IPv4 has been disabled and specified interface doesn't support IPv6.")));
        if ((m_config & IPv6Disabled) && address4.isEmpty())
            return Error::set(error, errorWithCode(BadParamError, QStringLiteral("IPv6 has been disabled and specified interface doesn't support IPv4.")));
        // Kept for connectWithAddresses; endConnectTimeout clears them once the attempt ends.
        m_connectInterface4 = address4;
        m_connectInterface6 = address6;
    }
    // Reads and writes queued before the connect are dropped.
    m_readQueue.clear();
    m_writeQueue.clear();
    return true;
}

// Validates and sets Started synchronously, then resolves the host on a global queue and hands the
// addresses back to the socket queue. The call returns true before the outcome is known; that
// arrives as a delegate notice.
bool EventSocket::connectToHost(const QString &host, quint16 port, double timeout, const QString &interface, Error *error)
{
    bool result = false;
    runOnQueue([&] {
        if (host.isEmpty())
            return void(Error::set(error, errorWithCode(BadParamError, QStringLiteral("Invalid host parameter (nil or \"\"). Should be a domain name or IP address string."))));
        if (!preConnect(interface, error))
            return;
        m_flags |= Started;
        // The snapshot names this attempt; a connect time-out or any later endConnectTimeout bumps
        // m_stateIndex, and the lookup's result is then dropped.
        const int stateIndex = m_stateIndex;
        std::weak_ptr<EventSocket> weak = weak_from_this();
        DispatchQueue::global()->async([weak, host, port, stateIndex] {
            Error lookupError;
            const QList<QByteArray> addresses = lookupHost(host, port, &lookupError);
            auto self = weak.lock();
            if (!self)
                return;
            self->queueAsync([addresses, lookupError, stateIndex](EventSocket &socket) {
                if (socket.m_stateIndex != stateIndex)
                    return;
                // A failed lookup first ends the time-out, which cancels the timer and bumps the
                // state index, and then closes with the resolver's error.
                if (addresses.isEmpty()) {
                    socket.endConnectTimeout();
                    socket.closeWithError(lookupError);
                    return;
                }
                QByteArray address4, address6;
                // Only the first IPv4 and the first IPv6 record are kept; connectWithAddresses
                // chooses between them.
                for (const QByteArray &address : addresses) {
                    if (address4.isEmpty() && isIPv4Address(address))
                        address4 = address;
                    if (address6.isEmpty() && isIPv6Address(address))
                        address6 = address;
                }
                if (socket.m_config & IPv4Disabled)
                    address4.clear();
                if (socket.m_config & IPv6Disabled)
                    address6.clear();
                if ((socket.m_config & IPv4Disabled) && address6.isEmpty())
                    return socket.closeWithError(socket.errorWithCode(OtherError, QStringLiteral("IPv4 has been disabled and DNS lookup found no IPv6 address.")));
                if ((socket.m_config & IPv6Disabled) && address4.isEmpty())
                    return socket.closeWithError(socket.errorWithCode(OtherError, QStringLiteral("IPv6 has been disabled and DNS lookup found no IPv4 address.")));
                // The caller has already returned, so a failure here closes the socket instead of
                // being returned.
                Error connectError;
                if (!socket.connectWithAddresses(address4, address6, &connectError))
                    socket.closeWithError(connectError);
            });
        });
        // Runs before the queued lookup result can be handled, so the time-out covers the lookup
        // and the connect together.
        startConnectTimeout(timeout);
        result = true;
    });
    return result;
}

// Demands the exact record size of its family, stricter than isIPv4Address. A sockaddr_in6 record
// passes, a longer sockaddr_storage copy does not.
bool EventSocket::connectToAddress(const QByteArray &address, double timeout, const QString &interface, Error *error)
{
    bool result = false;
    runOnQueue([&] {
        const bool is4 = address.size() == qsizetype(sizeof(sockaddr_in)) && addressFamily(address) == AF_INET;
        const bool is6 = address.size() == qsizetype(sizeof(sockaddr_in6)) && addressFamily(address) == AF_INET6;
        if (!is4 && !is6)
            return void(Error::set(error, errorWithCode(BadParamError, QStringLiteral("A valid IPv4 or IPv6 address was not given"))));
        if (is4 && (m_config & IPv4Disabled))
            return void(Error::set(error, errorWithCode(BadParamError, QStringLiteral("IPv4 has been disabled and an IPv4 address was passed."))));
        if (is6 && (m_config & IPv6Disabled))
            return void(Error::set(error, errorWithCode(BadParamError, QStringLiteral("IPv6 has been disabled and an IPv6 address was passed."))));
        if (!preConnect(interface, error))
            return;
        if (!connectWithAddresses(is4 ? address : QByteArray(), is6 ? address : QByteArray(), error))
            return;
        // Unlike connectToHost, Started is set only after the connect has been dispatched; on an
        // earlier failure it stays clear and the error goes to the caller.
        m_flags |= Started;
        startConnectTimeout(timeout);
        result = true;
    });
    return result;
}

// IPv6 is chosen when PreferIPv6 is set or no IPv4 record exists. With both records and PreferIPv6
// clear, IPv4 is used.
bool EventSocket::connectWithAddresses(const QByteArray &address4, const QByteArray &address6, Error *error)
{
    const bool useIPv6 = !address6.isEmpty() && ((m_config & PreferIPv6) || address4.isEmpty());
    const QByteArray &address = useIPv6 ? address6 : address4;
    const int fd = ::socket(useIPv6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd == -1)
        return Error::set(error, posixError(errno, QStringLiteral("Error in socket() function")));
    (useIPv6 ? m_socket6FD : m_socket4FD) = fd;
    const QByteArray &interface = useIPv6 ? m_connectInterface6 : m_connectInterface4;
    if (!interface.isEmpty()) {
        const int on = 1;
        // Address reuse is enabled only when a fixed local port was asked for.
        if (portFromAddress(interface) != 0)
            setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
        if (::bind(fd, reinterpret_cast<const sockaddr *>(interface.constData()), socklen_t(interface.size())) == -1)
            return Error::set(error, posixError(errno, QStringLiteral("Error in bind() function")));
    }
    // The connect runs blocking on a global queue; its result returns to the socket queue and counts only
    // while the attempt is still the current one.
    const int stateIndex = m_stateIndex;
    std::weak_ptr<EventSocket> weak = weak_from_this();
    DispatchQueue::global()->async([weak, fd, address, stateIndex] {
        // The descriptor is still blocking at this point, so connect waits here on the global
        // queue. errno is captured at once, before anything can change it.
        const int result = ::connect(fd, reinterpret_cast<const sockaddr *>(address.constData()), socklen_t(address.size()));
        const int code = result == 0 ? 0 : errno;
        auto self = weak.lock();
        if (!self)
            return;
        // A time-out or a newer attempt since the dispatch makes the result stale, and it is
        // ignored.
        self->queueAsync([code, stateIndex](EventSocket &socket) {
            if (socket.m_stateIndex != stateIndex)
                return;
            if (code == 0)
                socket.didConnect(stateIndex);
            else
                socket.closeWithError(posixError(code, QStringLiteral("Error in connect() function")));
        });
    });
    return true;
}

// endConnectTimeout bumps the state index, so any other result of this attempt still queued is
// ignored. The delegate is told the peer's numeric host and port. Only then is the descriptor made
// non-blocking, and sources and queued I/O are started.
void EventSocket::didConnect(int stateIndex)
{
    if (m_stateIndex != stateIndex)
        return;
    m_flags |= Connected;
    endConnectTimeout();
    const QString host = hostFromAddress(peerAddressOf(m_socket4FD != -1 ? m_socket4FD : m_socket6FD));
    const quint16 port = portFromAddress(peerAddressOf(m_socket4FD != -1 ? m_socket4FD : m_socket6FD));
    notifyDelegate([host, port](EventSocketDelegate &delegate, EventSocket *socket) {
        delegate.socketDidConnectToHost(*socket, host, port);
    });
    const int fd = m_socket4FD != -1 ? m_socket4FD : m_socket6FD;
    // The connect itself ran blocking; from here on, reads and writes depend on non-blocking I/O.
    if (fcntl(fd, F_SETFL, O_NONBLOCK) == -1) {
        closeWithError(errorWithCode(OtherError, QStringLiteral("Error enabling non-blocking IO on socket (fcntl)")));
        return;
    }
    const int on = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    setupStreams();
    maybeDequeueRead();
    maybeDequeueWrite();
}

// A negative time-out arms nothing. Seconds become nanoseconds from now on the system clock; for
// example, 2.5 schedules it 2'500'000'000 ns ahead.
void EventSocket::startConnectTimeout(double timeout)
{
    if (timeout < 0)
        return;
    m_connectTimer = std::make_unique<DispatchTimer>(m_socketQueue);
    std::weak_ptr<EventSocket> weak = weak_from_this();
    // Ending the time-out first bumps the state index, so the in-flight lookup or connect is
    // ignored when it returns, and then the socket closes with ConnectTimeoutError.
    m_connectTimer->setHandler([weak] {
        auto self = weak.lock();
        if (!self)
            return;
        self->endConnectTimeout();
        self->closeWithError(self->errorWithCode(ConnectTimeoutError));
    });
    m_connectTimer->schedule(DispatchClock::system().now() + qint64(timeout * 1e9));
    m_connectTimer->resume();
}

// Bumps m_stateIndex on every call, even without a timer, which invalidates every lookup and
// connect result captured before. Clearing the interface records keeps a later connect from
// binding to them.
void EventSocket::endConnectTimeout()
{
    if (m_connectTimer) {
        m_connectTimer->cancel();
        m_connectTimer.reset();
    }
    ++m_stateIndex;
    m_connectInterface4.clear();
    m_connectInterface6.clear();
}
