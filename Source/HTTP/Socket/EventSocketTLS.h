// The TLS session of one EventSocket: an OpenSSL connection over two memory buffers, so that the socket
// keeps doing all descriptor input and output itself (bytes read before the handshake are fed in, none is
// lost, and no write can raise SIGPIPE). Made from the startTLS settings. Socket queue only.
#pragma once

#include "Platform/Core/Error.h"

#include <QByteArray>
#include <QList>
#include <QVariantMap>

#include <memory>

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;
typedef struct bio_st BIO;

class EventSocketTLS
{
public:
    enum class Step { Done, NeedMore, Failed };

    // Null with *error (an EventSocket error, code 8, carrying the message) for settings it refuses.
    static std::unique_ptr<EventSocketTLS> create(const QVariantMap &settings, Error *error);
    ~EventSocketTLS();
    EventSocketTLS(const EventSocketTLS &) = delete;
    EventSocketTLS &operator=(const EventSocketTLS &) = delete;

    bool isServer() const { return m_isServer; }
    bool manuallyEvaluatesTrust() const { return m_manualTrust; }

    // Raw bytes from the peer.
    void feed(const char *data, qsizetype length);
    Step handshake(Error *error);
    // Appends the decrypted bytes now available; *closed when the peer ended the session.
    bool decrypt(QByteArray &plain, bool *closed, Error *error);
    bool encrypt(const char *data, qsizetype length, Error *error);
    // Encrypted bytes waiting to be sent.
    QByteArray &output() { return m_output; }
    QList<QByteArray> peerCertificatesDER() const;

private:
    EventSocketTLS() = default;
    void collectOutput();
    Error failure(int status, const char *what) const;

    SSL_CTX *m_context = nullptr;
    SSL *m_ssl = nullptr;
    BIO *m_in = nullptr;  // owned by m_ssl
    BIO *m_out = nullptr; // owned by m_ssl
    QByteArray m_output;
    bool m_isServer = false;
    bool m_manualTrust = false;
};
