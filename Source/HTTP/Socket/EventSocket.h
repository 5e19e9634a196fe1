// The TCP socket under the whole HTTP service: a listening socket (one descriptor per address family)
// or a connected one, driven by readiness sources on its own serial queue (the socket queue). Reads and
// writes are queued requests with a tag and a time-out in seconds (negative: none) that complete in
// order and are reported to a delegate on the owner's delegate queue. TLS runs through OpenSSL.
// Held by shared_ptr; safe to use from any thread: every operation runs on the socket queue.
#pragma once

#include "HTTP/Socket/EventSocketDelegate.h"
#include "Platform/Core/Error.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <QByteArray>
#include <QString>
#include <QVariantMap>

#include <deque>
#include <functional>
#include <memory>
#include <utility>

class DispatchSocketSource;
class DispatchTimer;
struct EventSocketQueueItem;
struct EventSocketReadPacket;
class EventSocketTLS;

class EventSocket : public std::enable_shared_from_this<EventSocket>
{
public:
    static const QString kErrorDomain; // "EventSocketErrorDomain"
    static const QString kPOSIXErrorDomain;
    static const QString kNetDBErrorDomain; // "kCFStreamErrorDomainNetDB"
    static const QString kTLSErrorDomain;   // "kCFStreamErrorDomainSSL"
    enum ErrorCode {
        BadConfigError = 1,
        BadParamError = 2,
        ConnectTimeoutError = 3,
        ReadTimeoutError = 4,
        WriteTimeoutError = 5,
        ReadMaxedOutError = 6,
        ClosedError = 7,
        OtherError = 8,
    };
    // TLS statuses reported in kTLSErrorDomain.
    enum TLSStatus {
        TLSProtocolError = -9800,
        TLSWouldBlock = -9803,
        TLSClosedGraceful = -9805,
        TLSClosedAbort = -9806,
        TLSBadCertificate = -9825,
    };

    // startTLS settings keys.
    static const QString kTLSIsServer;            // bool
    static const QString kTLSPeerName;            // string: the name the peer's certificate must carry
    static const QString kTLSCertificates;        // list: identity (PEM key and certificate) first, then chain PEMs
    static const QString kTLSManuallyEvaluateTrust; // bool, clients only
    static const QString kTLSPeerID;              // data: a session to resume (clients)
    static const QString kTLSProtocolVersionMin;  // number: 0x0301 (TLS 1.0) .. 0x0304 (TLS 1.3); 0 = default
    static const QString kTLSProtocolVersionMax;
    static const QString kTLSFalseStart;          // number (bool)
    static const QString kTLSSendOneByteRecord;   // number (bool)
    static const QString kTLSCipherSuites;        // list of 16-bit cipher-suite codes
    static const QString kTLSDiffieHellmanParameters; // data (PEM), servers

    static std::shared_ptr<EventSocket> create(std::weak_ptr<EventSocketDelegate> delegate = {},
                                               std::shared_ptr<DispatchQueue> delegateQueue = {},
                                               std::shared_ptr<DispatchQueue> socketQueue = {});
    ~EventSocket();
    EventSocket(const EventSocket &) = delete;
    EventSocket &operator=(const EventSocket &) = delete;

    // Delegate and configuration.
    std::shared_ptr<EventSocketDelegate> delegate() const;
    std::shared_ptr<DispatchQueue> delegateQueue() const;
    void setDelegate(std::weak_ptr<EventSocketDelegate> delegate, bool synchronously = false);
    void setDelegateQueue(std::shared_ptr<DispatchQueue> queue, bool synchronously = false);
    void setDelegate(std::weak_ptr<EventSocketDelegate> delegate, std::shared_ptr<DispatchQueue> queue,
                     bool synchronously = false);
    bool isIPv4Enabled() const;
    void setIPv4Enabled(bool enabled);
    bool isIPv6Enabled() const;
    void setIPv6Enabled(bool enabled);
    bool isIPv4PreferredOverIPv6() const;
    void setIPv4PreferredOverIPv6(bool preferred);
    bool autoDisconnectOnClosedReadStream() const;
    void setAutoDisconnectOnClosedReadStream(bool flag);

    // State.
    bool isDisconnected() const;
    bool isConnected() const;
    bool isSecure() const;
    bool isIPv4() const;
    bool isIPv6() const;

    // Listening (interface: nil for all, "localhost", an interface name or a numeric address,
    // optionally followed by ":port").
    bool acceptOnPort(quint16 port, Error *error = nullptr);
    bool acceptOnInterface(const QString &interface, quint16 port, Error *error = nullptr);

    // Connecting; the outcome arrives as socketDidConnect or socketDidDisconnect.
    bool connectToHost(const QString &host, quint16 port, double timeout = -1, const QString &interface = {},
                       Error *error = nullptr);
    bool connectToAddress(const QByteArray &address, double timeout = -1, const QString &interface = {},
                          Error *error = nullptr);
    static QList<QByteArray> lookupHost(const QString &host, quint16 port, Error *error = nullptr);

    // Reading: whatever is available, exactly `length` bytes, or up to and including `terminator`
    // (maxLength 0: no limit; a terminator not found within it closes with ReadMaxedOutError).
    void readData(double timeout, long tag, quint64 maxLength = 0);
    void readDataToLength(quint64 length, double timeout, long tag);
    void readDataToData(const QByteArray &terminator, double timeout, long tag, quint64 maxLength = 0);
    // The current read's progress: NaN without one.
    float progressOfRead(long *tag = nullptr, quint64 *bytesDone = nullptr, quint64 *total = nullptr) const;

    void writeData(const QByteArray &data, double timeout, long tag);
    float progressOfWrite(long *tag = nullptr, quint64 *bytesDone = nullptr, quint64 *total = nullptr) const;

    // TLS once the reads and writes queued before have completed.
    void startTLS(const QVariantMap &settings);

    void disconnect();
    void disconnectAfterReading();
    void disconnectAfterWriting();
    void disconnectAfterReadingAndWriting();

    // Runs the work on the socket queue and returns once it ran.
    void performBlock(const DispatchQueue::Work &work);
    // The queue the socket runs on; fixed when the socket is made.
    const std::shared_ptr<DispatchQueue> &socketQueue() const { return m_socketQueue; }
    // Marks another queue as running on behalf of the socket queue (its operations then run at once).
    void markSocketQueueTargetQueue(DispatchQueue &queue);
    void unmarkSocketQueueTargetQueue(DispatchQueue &queue);

    // Addresses (numeric host text; ports in host order; 0 / empty when unknown).
    QString connectedHost() const;
    quint16 connectedPort() const;
    QString localHost() const;
    quint16 localPort() const;
    quint16 localPort4() const;
    quint16 localPort6() const;
    QByteArray connectedAddress() const;
    QByteArray localAddress() const;
    // Descriptors: only on the socket queue, else -1.
    int socketFD() const;
    int socket4FD() const;
    int socket6FD() const;

    static QString hostFromAddress(const QByteArray &address);
    static quint16 portFromAddress(const QByteArray &address);
    static bool isIPv4Address(const QByteArray &address);
    static bool isIPv6Address(const QByteArray &address);
    static bool getHost(QString *host, quint16 *port, int *family, const QByteArray &address);
    // Interface description and port to socket addresses; either may come back empty.
    static void getInterfaceAddress(QByteArray *address4, QByteArray *address6, const QString &description,
                                    quint16 port);

    static QByteArray CRLFData() { return QByteArrayLiteral("\r\n"); }
    static QByteArray CRData() { return QByteArrayLiteral("\r"); }
    static QByteArray LFData() { return QByteArrayLiteral("\n"); }
    static QByteArray ZeroData() { return QByteArray(1, '\0'); }

private:
    friend class EventSocketTLS;
    enum Flag : quint32 {
        Started = 0x0001,
        Connected = 0x0002,
        ForbidReadsWrites = 0x0004,
        ReadsPaused = 0x0008,
        WritesPaused = 0x0010,
        DisconnectAfterReads = 0x0020,
        DisconnectAfterWrites = 0x0040,
        SocketCanAcceptBytes = 0x0080,
        StartingReadTLS = 0x0800,
        StartingWriteTLS = 0x1000,
        QueuedTLS = 0x0400,
        Secure = 0x2000,
        HasReadEOF = 0x4000,
        ReadStreamClosed = 0x8000,
        Dealloc = 0x10000,
    };
    enum Config : quint16 {
        IPv4Disabled = 0x1,
        IPv6Disabled = 0x2,
        PreferIPv6 = 0x4,
        AllowHalfDuplex = 0x8,
    };
    EventSocket(std::weak_ptr<EventSocketDelegate> delegate, std::shared_ptr<DispatchQueue> delegateQueue,
                std::shared_ptr<DispatchQueue> socketQueue);

    bool onSocketQueue() const;
    void runOnQueue(const DispatchQueue::Work &work) const; // at once on the queue, else synchronously
    void runAsync(DispatchQueue::Work work);                // at once on the queue, else asynchronously
    void queueAsync(std::function<void(EventSocket &)> work); // always a new block, holding the socket weakly
    using Notice = std::function<void(EventSocketDelegate &, EventSocket *)>;
    void notifyDelegate(Notice call, bool passSocket = true);
    // Tells the delegate the notices gathered on the socket's queue (when it is also the delegate's), in
    // order, including those its callbacks give rise to: one block for all of them.
    void deliverPendingNotices();
    // Runs a readiness handler of the socket's source, then tells the notices it gave rise to.
    void runSourceHandler(const std::function<void()> &handler);
    bool canEnqueue() const { return (m_flags & (Started | ForbidReadsWrites)) == Started; }

    // Closing.
    void closeWithError(const Error &error);
    void maybeClose();
    Error errorWithCode(ErrorCode code, const QString &message = {}) const;
    static Error posixError(int code, const QString &reason);
    static Error tlsError(int status, const QString &detail = {});

    // Accepting and connecting.
    int createListeningSocket(int family, const QByteArray &address, Error *error);
    bool doAccept(int listenFD);
    // Out of descriptors (or memory): accepting rests for a moment instead of spinning on a listener
    // that stays readable, and the connections already held are served meanwhile.
    void pauseAccepting();
    void setupStreams(); // read and write sources of a connected socket
    bool preConnect(const QString &interface, Error *error);
    bool connectWithAddresses(const QByteArray &address4, const QByteArray &address6, Error *error);
    void didConnect(int stateIndex);
    void startConnectTimeout(double timeout);
    void endConnectTimeout();

    // Reading.
    void maybeDequeueRead();
    // Readiness: the descriptor has bytes (or an end of stream) to read. Queued: a read was just queued;
    // what the pre-buffer cannot give is left to the descriptor's readiness, so a request that follows an
    // answer costs no read that finds nothing.
    enum class ReadTrigger { Readiness, Queued };
    void doReadData(ReadTrigger trigger = ReadTrigger::Readiness);
    void doReadEOF();
    bool fillPreBuffer(bool *eof, Error *error); // one read from the descriptor (or the TLS layer)
    int consumeFromPreBuffer(bool *done, Error *error); // bytes added to the current read
    void completeCurrentRead();
    void endCurrentRead();
    void enqueueRead(std::unique_ptr<EventSocketReadPacket> packet);

    // Writing.
    void maybeDequeueWrite();
    void doWriteData();
    void completeCurrentWrite();
    void endCurrentWrite();

    // Time-outs of the current read or write.
    enum class Side { Read, Write };
    struct TimedRequest
    {
        double *timeout = nullptr;
        long tag = 0;
        quint64 bytesDone = 0;
    };
    // A side's time-out: one timer for the socket's life, armed no later than the deadline of the request
    // waiting on that side; firing before it, it arms again for it. A request that follows another thus
    // arms nothing (a time-out armed and cancelled per request held the clock's lock twice each).
    struct SideTimer
    {
        std::unique_ptr<DispatchTimer> timer;
        qint64 deadline = -1; // of the request waiting on the side, on the system clock; -1: none
        qint64 armedAt = -1;  // when the timer fires; -1: not armed
    };
    SideTimer &sideTimer(Side side) { return side == Side::Read ? m_readTimer : m_writeTimer; }
    // The request on the side starts waiting for `timeout` seconds (none when negative).
    void setupTimer(Side side, double timeout);
    // The request on the side no longer waits.
    void endTimer(Side side) { sideTimer(side).deadline = -1; }
    void timerFired(Side side);
    TimedRequest timedRequest(Side side);
    void doTimeout(Side side);
    void doTimeoutWithExtension(Side side, double extension);
    bool sendRaw(const char *data, qint64 length, qint64 *written, Error *error);

    // TLS.
    void maybeStartTLS();

    void suspendReadSource();
    void resumeReadSource();
    void suspendWriteSource();
    void resumeWriteSource();

    quint32 m_flags = 0;
    quint16 m_config = 0;
    std::weak_ptr<EventSocketDelegate> m_delegate;
    std::shared_ptr<DispatchQueue> m_delegateQueue;
    int m_socket4FD = -1;
    int m_socket6FD = -1;
    int m_stateIndex = 0;
    QByteArray m_connectInterface4;
    QByteArray m_connectInterface6;
    std::shared_ptr<DispatchQueue> m_socketQueue;
    std::unique_ptr<DispatchSocketSource> m_accept4Source;
    std::unique_ptr<DispatchSocketSource> m_accept6Source;
    std::unique_ptr<DispatchSocketSource> m_ioSource;
    std::unique_ptr<DispatchTimer> m_connectTimer;
    std::unique_ptr<DispatchTimer> m_acceptPause;
    bool m_acceptPaused = false;
    SideTimer m_readTimer;
    SideTimer m_writeTimer;
    std::deque<std::unique_ptr<EventSocketQueueItem>> m_readQueue;
    std::deque<std::unique_ptr<EventSocketQueueItem>> m_writeQueue;
    std::unique_ptr<EventSocketQueueItem> m_currentRead;
    std::unique_ptr<EventSocketQueueItem> m_currentWrite;
    QByteArray m_preBuffer; // bytes read but not yet given to a read request, from m_preBufferOffset on
    qsizetype m_preBufferOffset = 0;
    std::unique_ptr<EventSocketTLS> m_tls;
    mutable char m_isOnSocketQueueKey = 0; // its address is the queue-specific key
    std::deque<std::pair<std::weak_ptr<EventSocketDelegate>, Notice>> m_pendingNotices; // on the socket's queue
    bool m_noticesScheduled = false;      // a block that delivers m_pendingNotices is queued or running
};
