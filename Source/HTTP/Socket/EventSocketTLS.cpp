// TLS of EventSocket: the settings, the handshake on reaching the queue marker, and the OpenSSL session
// over memory buffers.
#include "HTTP/Socket/EventSocketTLS.h"

#include "HTTP/Socket/EventSocket.h"
#include "HTTP/Socket/EventSocketPackets.h"
#include "Platform/Dispatch/DispatchSocketSource.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Wraps a message as an OtherError in the socket's error domain; create uses it for every setting
// it rejects or fails to apply.
Error settingError(const QString &message)
{
    return Error(EventSocket::kErrorDomain, EventSocket::OtherError, message);
}

// Drains the calling thread's OpenSSL error queue, oldest first, until ERR_get_error returns 0,
// formats each code into at most 255 characters and joins them with "; ". Returns an empty string
// when the queue holds nothing, and a later call no longer sees the drained codes.
QString openSSLErrors()
{
    QStringList texts;
    while (const unsigned long code = ERR_get_error()) {
        char buffer[256];
        ERR_error_string_n(code, buffer, sizeof(buffer));
        texts.append(QString::fromLatin1(buffer));
    }
    return texts.join(QStringLiteral("; "));
}

// Accepts only integer, floating-point and boolean variants: a string that would convert, such as
// "3", is rejected where 3 passes.
bool isNumber(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Bool: case QMetaType::Long: case QMetaType::ULong:
        return true;
    default:
        return false;
    }
}

} // namespace

// Applies the settings in a fixed order: role, trust, protocol versions, identity, Diffie-Hellman
// parameters, then the session, peer name, peer ID, session options, cipher suites and refused
// keys. The first failure returns null through fail; the unique_ptr then runs the destructor on
// whatever was built so far.
std::unique_ptr<EventSocketTLS> EventSocketTLS::create(const QVariantMap &settings, Error *error)
{
    std::unique_ptr<EventSocketTLS> tls(new EventSocketTLS);
    tls->m_isServer = settings.value(EventSocket::kTLSIsServer).toBool();
    // The lambda's return type is nullptr_t, so `return fail(...)` converts to an empty unique_ptr
    // in create.
    auto fail = [&](const QString &message) {
        Error::set(error, settingError(message));
        return nullptr;
    };

    // A missing kTLSIsServer reads as false, so the socket acts as a client.
    tls->m_context = SSL_CTX_new(tls->m_isServer ? TLS_server_method() : TLS_client_method());
    if (!tls->m_context)
        return fail(QStringLiteral("Error in SSLCreateContext"));

    // Manual trust is a client-only setting; a server that asks for it fails here.
    if (settings.value(EventSocket::kTLSManuallyEvaluateTrust).toBool()) {
        if (tls->m_isServer)
            return fail(QStringLiteral("Manual trust validation is not supported for server sockets"));
        tls->m_manualTrust = true;
    }
    // Clients check the server's chain against the system's roots unless the delegate decides.
    if (!tls->m_isServer && !tls->m_manualTrust) {
        SSL_CTX_set_default_verify_paths(tls->m_context);
        // With SSL_VERIFY_PEER and no callback, a chain that does not verify ends the handshake,
        // which handshake() then reports as TLSBadCertificate. Under manual trust this block is
        // skipped, so the handshake completes and the delegate decides.
        SSL_CTX_set_verify(tls->m_context, SSL_VERIFY_PEER, nullptr);
    }

    const QVariant minVersion = settings.value(EventSocket::kTLSProtocolVersionMin);
    // A value of 0 keeps OpenSSL's default; any other number is passed as OpenSSL's
    // protocol-version constant, and one it refuses fails. toInt truncates a double.
    if (minVersion.isValid()) {
        if (!isNumber(minVersion))
            return fail(QStringLiteral("Invalid value for EventSocketSSLProtocolVersionMin."));
        if (minVersion.toInt() != 0 && !SSL_CTX_set_min_proto_version(tls->m_context, minVersion.toInt()))
            return fail(QStringLiteral("Error in SSLSetProtocolVersionMin"));
    }
    const QVariant maxVersion = settings.value(EventSocket::kTLSProtocolVersionMax);
    if (maxVersion.isValid()) {
        if (!isNumber(maxVersion))
            return fail(QStringLiteral("Invalid value for EventSocketSSLProtocolVersionMax."));
        if (maxVersion.toInt() != 0 && !SSL_CTX_set_max_proto_version(tls->m_context, maxVersion.toInt()))
            return fail(QStringLiteral("Error in SSLSetProtocolVersionMax"));
    }

    const QVariant certificates = settings.value(EventSocket::kTLSCertificates);
    if (certificates.isValid()) {
        // The list's first entry is the identity; each later entry is one PEM certificate added to
        // the chain sent to the peer.
        if (certificates.typeId() != QMetaType::QVariantList)
            return fail(QStringLiteral("Invalid value for kCFStreamSSLCertificates."));
        const QVariantList list = certificates.toList();
        if (list.isEmpty())
            return fail(QStringLiteral("Error in SSLSetCertificate"));
        // The identity: a PEM block holding the private key and its certificate.
        const QByteArray identity = list.first().toByteArray();
        // The identity is parsed twice from fresh memory buffers, because reading the certificate
        // consumes the buffer up to it; a second buffer finds the key wherever it sits in the PEM.
        BIO *bio = BIO_new_mem_buf(identity.constData(), int(identity.size()));
        X509 *certificate = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        bio = BIO_new_mem_buf(identity.constData(), int(identity.size()));
        EVP_PKEY *key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
        BIO_free(bio);
        // The context takes its own references to the certificate and key, so the local ones are
        // released just below whatever the result; the free calls accept null.
        const bool ok = certificate && key && SSL_CTX_use_certificate(tls->m_context, certificate) == 1
            && SSL_CTX_use_PrivateKey(tls->m_context, key) == 1 && SSL_CTX_check_private_key(tls->m_context) == 1;
        X509_free(certificate);
        EVP_PKEY_free(key);
        if (!ok)
            return fail(QStringLiteral("Error in SSLSetCertificate"));
        // SSL_CTX_add_extra_chain_cert takes ownership on success, so a chain certificate is freed
        // here only when adding it fails.
        for (qsizetype i = 1; i < list.size(); ++i) {
            const QByteArray pem = list.at(i).toByteArray();
            BIO *chainBio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
            X509 *chain = PEM_read_bio_X509(chainBio, nullptr, nullptr, nullptr);
            BIO_free(chainBio);
            if (!chain || SSL_CTX_add_extra_chain_cert(tls->m_context, chain) != 1) {
                X509_free(chain);
                return fail(QStringLiteral("Error in SSLSetCertificate"));
            }
        }
    }

    // The cipher suites are read here but applied after SSL_new, because SSL_CIPHER_find needs the
    // session object.
    const QVariant cipherSuites = settings.value(EventSocket::kTLSCipherSuites);
    const QVariant dhParameters = settings.value(EventSocket::kTLSDiffieHellmanParameters);
    if (dhParameters.isValid()) {
        if (dhParameters.typeId() != QMetaType::QByteArray)
            return fail(QStringLiteral("Invalid value for EventSocketSSLDiffieHellmanParameters."));
        const QByteArray pem = dhParameters.toByteArray();
        BIO *bio = BIO_new_mem_buf(pem.constData(), int(pem.size()));
        EVP_PKEY *parameters = PEM_read_bio_Parameters(bio, nullptr);
        BIO_free(bio);
        // SSL_CTX_set0_tmp_dh_pkey takes ownership on success; the parameters are freed only on
        // failure.
        if (!parameters || SSL_CTX_set0_tmp_dh_pkey(tls->m_context, parameters) != 1) {
            EVP_PKEY_free(parameters);
            return fail(QStringLiteral("Error in SSLSetDiffieHellmanParams"));
        }
    }

    // The session inherits the context's settings when it is created, so everything after this
    // point is set on m_ssl itself.
    tls->m_ssl = SSL_new(tls->m_context);
    if (!tls->m_ssl)
        return fail(QStringLiteral("Error in SSLCreateContext"));
    // OpenSSL never touches the descriptor: m_in receives the raw bytes given to feed, and m_out
    // collects the records to send, which collectOutput drains.
    tls->m_in = BIO_new(BIO_s_mem());
    tls->m_out = BIO_new(BIO_s_mem());
    if (!tls->m_in || !tls->m_out) {
        // Before SSL_set_bio the buffers belong to this code, so they are freed here and nulled;
        // the destructor frees only m_ssl.
        BIO_free(tls->m_in);
        BIO_free(tls->m_out);
        tls->m_in = tls->m_out = nullptr;
        return fail(QStringLiteral("Error in SSLSetIOFuncs"));
    }
    // An empty input buffer means "wait for more", not end of stream.
    BIO_set_mem_eof_return(tls->m_in, -1);
    // From here m_ssl owns both buffers.
    SSL_set_bio(tls->m_ssl, tls->m_in, tls->m_out);
    // The role decides whether the first SSL_do_handshake sends a ClientHello or waits for one.
    if (tls->m_isServer)
        SSL_set_accept_state(tls->m_ssl);
    else
        SSL_set_connect_state(tls->m_ssl);

    const QVariant peerName = settings.value(EventSocket::kTLSPeerName);
    if (peerName.isValid()) {
        if (peerName.typeId() != QMetaType::QString)
            return fail(QStringLiteral("Invalid value for kCFStreamSSLPeerName."));
        const QByteArray name = peerName.toString().toUtf8();
        // The name goes out as SNI and is also checked against the peer certificate during chain
        // verification.
        if (!SSL_set_tlsext_host_name(tls->m_ssl, name.constData()) || !SSL_set1_host(tls->m_ssl, name.constData()))
            return fail(QStringLiteral("Error in SSLSetPeerDomainName"));
    }

    const QVariant peerID = settings.value(EventSocket::kTLSPeerID);
    if (peerID.isValid()) {
        if (peerID.typeId() != QMetaType::QByteArray)
            return fail(QStringLiteral("Invalid value for EventSocketSSLPeerID."));
        const QByteArray der = peerID.toByteArray();
        const unsigned char *bytes = reinterpret_cast<const unsigned char *>(der.constData());
        // A DER-encoded session from an earlier connection, offered for resumption;
        // SSL_set_session takes its own reference, so the local one is freed on both paths.
        SSL_SESSION *session = d2i_SSL_SESSION(nullptr, &bytes, long(der.size()));
        if (!session || SSL_set_session(tls->m_ssl, session) != 1) {
            SSL_SESSION_free(session);
            return fail(QStringLiteral("Error in SSLSetPeerID"));
        }
        SSL_SESSION_free(session);
    }

    // The two session options have no counterpart to switch in OpenSSL (its records are already split
    // safely for CBC, and it does not start early); the values are checked and accepted.
    const QVariant falseStart = settings.value(EventSocket::kTLSFalseStart);
    // These two options are only type-checked.
    if (falseStart.isValid() && !isNumber(falseStart))
        return fail(QStringLiteral("Invalid value for EventSocketSSLSessionOptionFalseStart."));
    const QVariant oneByteRecord = settings.value(EventSocket::kTLSSendOneByteRecord);
    if (oneByteRecord.isValid() && !isNumber(oneByteRecord))
        return fail(QStringLiteral("Invalid value for EventSocketSSLSessionOptionSendOneByteRecord."));

    if (cipherSuites.isValid()) {
        if (cipherSuites.typeId() != QMetaType::QVariantList)
            return fail(QStringLiteral("Invalid value for EventSocketSSLCipherSuites."));
        QStringList names;
        for (const QVariant &code : cipherSuites.toList()) {
            // Each entry is a two-byte cipher suite code sent high byte first: 0x1234 becomes
            // {0x12, 0x34}. Codes OpenSSL does not know are skipped; if none remain, the setting
            // fails.
            const quint16 value = quint16(code.toUInt());
            const unsigned char bytes[2] = {static_cast<unsigned char>(value >> 8), static_cast<unsigned char>(value & 0xff)};
            if (const SSL_CIPHER *cipher = SSL_CIPHER_find(tls->m_ssl, bytes))
                names.append(QString::fromLatin1(SSL_CIPHER_get_name(cipher)));
        }
        if (names.isEmpty() || SSL_set_cipher_list(tls->m_ssl, names.join(QLatin1Char(':')).toLatin1().constData()) != 1)
            return fail(QStringLiteral("Error in SSLSetEnabledCiphers"));
    }

    // Any of these keys fails the whole setup, whatever its value, with the key's name in the
    // message; because this runs last, an earlier invalid setting is reported first.
    static const char *const kRefused[] = {"kCFStreamSSLAllowsAnyRoot", "kCFStreamSSLAllowsExpiredRoots",
                                           "kCFStreamSSLValidatesCertificateChain",
                                           "kCFStreamSSLAllowsExpiredCertificates", "kCFStreamSSLLevel"};
    for (const char *key : kRefused) {
        if (settings.contains(QLatin1String(key)))
            return fail(QStringLiteral("Security option unavailable - %1").arg(QLatin1String(key)));
    }
    return tls;
}

EventSocketTLS::~EventSocketTLS()
{
    // The session goes first, releasing both buffers and its reference to the context, and then
    // the context is freed.
    SSL_free(m_ssl); // frees both buffers
    SSL_CTX_free(m_context);
}

// A length of zero or less, as after a read at end of stream, adds nothing.
void EventSocketTLS::feed(const char *data, qsizetype length)
{
    if (length > 0)
        BIO_write(m_in, data, int(length));
}

// Empties m_out into m_output in 16 KiB chunks. handshake, decrypt and encrypt call it after each
// OpenSSL call so that the records produced then are not left in the buffer; the socket sends
// m_output and removes what was written.
void EventSocketTLS::collectOutput()
{
    char buffer[16 * 1024];
    for (;;) {
        const int count = BIO_read(m_out, buffer, sizeof(buffer));
        if (count <= 0)
            break;
        m_output.append(buffer, count);
    }
}

// The error's text is `what` followed by the queued OpenSSL errors; callers clear the queue before
// their OpenSSL call, so only that call's errors appear.
Error EventSocketTLS::failure(int status, const char *what) const
{
    QString detail = QString::fromLatin1(what);
    const QString errors = openSSLErrors();
    if (!errors.isEmpty())
        detail += QStringLiteral(": ") + errors;
    return Error(EventSocket::kTLSErrorDomain, status, detail,
                 {{QStringLiteral("NSLocalizedFailureReason"), detail}});
}

// Runs one handshake step over the bytes fed so far. WANT_READ or WANT_WRITE means more peer bytes
// are needed; any other failure is TLSBadCertificate when chain verification failed, and
// TLSProtocolError otherwise.
EventSocketTLS::Step EventSocketTLS::handshake(Error *error)
{
    ERR_clear_error();
    const int result = SSL_do_handshake(m_ssl);
    collectOutput();
    if (result == 1)
        return Step::Done;
    const int code = SSL_get_error(m_ssl, result);
    if (code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE)
        return Step::NeedMore;
    const bool certificateFailure = SSL_get_verify_result(m_ssl) != X509_V_OK;
    Error::set(error, failure(certificateFailure ? EventSocket::TLSBadCertificate : EventSocket::TLSProtocolError,
                              "TLS handshake failed"));
    return Step::Failed;
}

// Calls SSL_read until it stops producing bytes and appends all of them to `plain`. The input
// buffer reports "empty" rather than end of stream, so running dry gives WANT_READ and returns
// true; a peer close_notify sets *closed. On failure, bytes appended earlier stay in `plain`.
bool EventSocketTLS::decrypt(QByteArray &plain, bool *closed, Error *error)
{
    char buffer[16 * 1024];
    for (;;) {
        ERR_clear_error();
        const int count = SSL_read(m_ssl, buffer, sizeof(buffer));
        if (count > 0) {
            plain.append(buffer, count);
            continue;
        }
        const int code = SSL_get_error(m_ssl, count);
        collectOutput();
        if (code == SSL_ERROR_WANT_READ || code == SSL_ERROR_WANT_WRITE)
            return true;
        if (code == SSL_ERROR_ZERO_RETURN) {
            *closed = true;
            return true;
        }
        Error::set(error, failure(EventSocket::TLSProtocolError, "TLS read failed"));
        return false;
    }
}

// Returns true only when one SSL_write takes the whole buffer; the records it produces land in
// m_output.
bool EventSocketTLS::encrypt(const char *data, qsizetype length, Error *error)
{
    ERR_clear_error();
    const int count = SSL_write(m_ssl, data, int(length));
    collectOutput();
    if (count == int(length))
        return true;
    Error::set(error, failure(EventSocket::TLSProtocolError, "TLS write failed"));
    return false;
}

// Each certificate is DER-encoded into memory that i2d_X509 allocates and OPENSSL_free releases.
// On a client, which is the only side that allows manual trust, the chain starts with the server's
// own certificate.
QList<QByteArray> EventSocketTLS::peerCertificatesDER() const
{
    QList<QByteArray> result;
    STACK_OF(X509) *chain = SSL_get_peer_cert_chain(m_ssl);
    for (int i = 0; chain && i < sk_X509_num(chain); ++i) {
        unsigned char *der = nullptr;
        const int length = i2d_X509(sk_X509_value(chain, i), &der);
        if (length > 0)
            result.append(QByteArray(reinterpret_cast<const char *>(der), length));
        OPENSSL_free(der);
    }
    return result;
}

// ---- the socket's side

void EventSocket::startTLS(const QVariantMap &settings)
{
    // A single copy of the settings is shared by both markers.
    auto shared = std::make_shared<const QVariantMap>(settings);
    runAsync([this, shared] {
        // Only a started socket that still allows reads and writes and has no TLS queued yet goes
        // on; a second startTLS is dropped.
        if ((m_flags & (Started | ForbidReadsWrites | QueuedTLS)) != Started)
            return;
        auto readMarker = std::make_unique<EventSocketQueueItem>();
        readMarker->tlsSettings = shared;
        auto writeMarker = std::make_unique<EventSocketQueueItem>();
        writeMarker->tlsSettings = shared;
        // The markers go behind the requests already queued, so plain requests ahead of them
        // finish first; maybeDequeueRead sets StartingReadTLS once the read marker reaches the
        // head.
        m_readQueue.push_back(std::move(readMarker));
        m_writeQueue.push_back(std::move(writeMarker));
        m_flags |= QueuedTLS;
        maybeDequeueRead();
        maybeDequeueWrite();
    });
}

// Sets TLS up once both queue heads are at the marker, then drives the handshake whenever the descriptor
// is ready; on success the marker leaves both queues and the requests behind it run encrypted.
void EventSocket::maybeStartTLS()
{
    // Waits until both StartingReadTLS and StartingWriteTLS are set; whichever side reaches its
    // marker second starts the handshake.
    if (!(m_flags & StartingReadTLS) || !(m_flags & StartingWriteTLS))
        return;
    // Only the first call creates the session, from the read marker's settings; later calls only
    // continue the handshake.
    if (!m_tls) {
        if (!m_currentRead || !m_currentRead->isTLSMarker()) {
            closeWithError(errorWithCode(OtherError, QStringLiteral("Logic error")));
            return;
        }
        Error error;
        m_tls = EventSocketTLS::create(*m_currentRead->tlsSettings, &error);
        if (!m_tls) {
            closeWithError(error);
            return;
        }
        // Bytes the peer sent right after the last plain request begin the handshake.
        m_tls->feed(m_preBuffer.constData() + m_preBufferOffset, m_preBuffer.size() - m_preBufferOffset);
        m_preBuffer.clear();
        m_preBufferOffset = 0;
    }

    const int fd = m_socket4FD != -1 ? m_socket4FD : m_socket6FD;
    bool eof = false;
    // Reads the descriptor in 16 KiB chunks until it would block, feeding everything; end of
    // stream is noted, and the handshake still runs over what arrived.
    for (;;) {
        char buffer[16 * 1024];
        const ssize_t count = ::read(fd, buffer, sizeof(buffer));
        if (count > 0) {
            m_tls->feed(buffer, count);
            continue;
        }
        if (count == 0)
            eof = true;
        else if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
            closeWithError(posixError(errno, QStringLiteral("Error in read() function")));
            return;
        }
        break;
    }

    Error error;
    const EventSocketTLS::Step step = m_tls->handshake(&error);
    // Pending output is sent before the step's result is checked, so an alert produced by a failed
    // handshake is written before the close; sendRaw may take only part, and the rest stays in the
    // output.
    if (!m_tls->output().isEmpty()) {
        qint64 written = 0;
        Error sendError;
        if (!sendRaw(m_tls->output().constData(), m_tls->output().size(), &written, &sendError)) {
            closeWithError(sendError);
            return;
        }
        m_tls->output().remove(0, written);
    }
    if (step == EventSocketTLS::Step::Failed) {
        closeWithError(error);
        return;
    }
    // An unfinished handshake at end of stream can never complete. Otherwise it waits for
    // readiness, and the write source runs only while output is left to send, so an idle writable
    // socket does not keep waking it.
    if (step == EventSocketTLS::Step::NeedMore) {
        if (eof) {
            closeWithError(tlsError(TLSClosedAbort, QStringLiteral("Connection closed during the TLS handshake")));
            return;
        }
        resumeReadSource();
        if (!m_tls->output().isEmpty()) {
            m_flags &= ~SocketCanAcceptBytes;
            resumeWriteSource();
        } else {
            suspendWriteSource();
        }
        return;
    }

    // Clears both starting flags, marks the socket Secure and drops both markers, which also ends
    // their timers. It sends any remaining output and decrypts application bytes that arrived with
    // the handshake into the pre-buffer, and only then lets the queued requests run.
    auto finish = [this] {
        m_flags &= ~(StartingReadTLS | StartingWriteTLS);
        m_flags |= Secure;
        notifyDelegate([](EventSocketDelegate &delegate, EventSocket *socket) { delegate.socketDidSecure(*socket); });
        endCurrentRead();
        endCurrentWrite();
        if (!m_tls->output().isEmpty()) {
            m_flags &= ~SocketCanAcceptBytes;
            resumeWriteSource();
        }
        // Application bytes that came with the last handshake flight.
        bool closed = false;
        Error decryptError;
        if (!m_tls->decrypt(m_preBuffer, &closed, &decryptError)) {
            closeWithError(decryptError);
            return;
        }
        if (closed)
            m_flags |= HasReadEOF;
        maybeDequeueRead();
        maybeDequeueWrite();
    };

    // Between the handshake and the delegate's answer, no bytes are read.
    if (m_tls->manuallyEvaluatesTrust()) {
        // The handshake is complete but nothing is exchanged until the delegate trusts the peer.
        suspendReadSource();
        // An answer is accepted only while m_stateIndex still holds this value; it is bumped again
        // on acceptance, so a second answer, or one arriving after a later state change, is
        // ignored.
        const int stateIndex = ++m_stateIndex;
        auto target = m_delegate.lock();
        const QList<QByteArray> chain = m_tls->peerCertificatesDER();
        std::weak_ptr<EventSocket> weak = weak_from_this();
        // The handler holds only a weak pointer: an answer after the socket is gone does nothing,
        // and any thread may call it because it only queues work on the socket's queue.
        auto answer = [weak, stateIndex, finish](bool trusted) {
            auto self = weak.lock();
            if (!self)
                return;
            self->queueAsync([stateIndex, trusted, finish](EventSocket &socket) {
                if (socket.m_stateIndex != stateIndex)
                    return;
                ++socket.m_stateIndex;
                if (trusted)
                    finish();
                else
                    socket.closeWithError(tlsError(TLSBadCertificate, QStringLiteral("Peer certificate not trusted")));
            });
        };
        // With no delegate or no delegate queue, nobody can answer, so the socket closes.
        if (!target || !m_delegateQueue) {
            closeWithError(errorWithCode(OtherError, QStringLiteral("EventSocketManuallyEvaluateTrust specified in tlsSettings, but delegate doesn't implement socket:shouldTrustPeer:")));
            return;
        }
        std::shared_ptr<EventSocket> self = shared_from_this();
        // The delegate is asked on its own queue, with a shared pointer keeping the socket alive;
        // a delegate that returns false (the default) causes a close on the socket's queue.
        m_delegateQueue->async([self, target, chain, answer] {
            if (!target->socketDidReceiveTrust(*self, chain, answer))
                self->queueAsync([](EventSocket &socket) {
                    socket.closeWithError(socket.errorWithCode(OtherError, QStringLiteral("EventSocketManuallyEvaluateTrust specified in tlsSettings, but delegate doesn't implement socket:shouldTrustPeer:")));
                });
        });
        return;
    }
    finish();
}
