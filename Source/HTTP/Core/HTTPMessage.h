// One HTTP request or response head and body. Requests are parsed from received bytes by a strict parser
// that does no I/O (feed it bytes: it answers whether they can be part of a valid head); responses are
// built and serialised. Header names compare without regard to case. A plain value; one thread at a time.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QUrl>

class HTTPMessage
{
public:
    // Limits of the parser: a head past them is refused.
    static constexpr qsizetype kMaxHeadBytes = 64 * 1024;
    static constexpr qsizetype kMaxRequestTargetBytes = 8 * 1024;

    static HTTPMessage emptyRequest();
    static HTTPMessage request(const QByteArray &method, const QUrl &url, const QByteArray &version);
    // No reason phrase: the standard one for the code.
    static HTTPMessage response(int statusCode, const QByteArray &reasonPhrase = {},
                                const QByteArray &version = QByteArrayLiteral("HTTP/1.1"));
    static QByteArray reasonPhrase(int statusCode);

    // Feeds received bytes (whole lines, or anything after the head completed, which becomes body). False
    // when they cannot be part of a valid request head; the message is then unusable.
    bool appendData(const QByteArray &data);
    bool isHeaderComplete() const { return m_headerComplete; }
    bool isRequest() const { return m_isRequest; }

    QByteArray version() const { return m_version; }
    QByteArray method() const { return m_method; }
    // The request target exactly as sent.
    QByteArray requestTarget() const { return m_target; }
    // The target as a URL (path and query as sent, percent escapes kept).
    const QUrl &url() const { return m_url; }
    int statusCode() const { return m_statusCode; }

    QList<QPair<QByteArray, QByteArray>> allHeaderFields() const { return m_fields; }
    // The first field of that name, or a null array.
    QByteArray headerField(const QByteArray &name) const;
    // Every value of fields of that name, in order.
    QList<QByteArray> headerFieldValues(const QByteArray &name) const;
    bool hasHeaderField(const QByteArray &name) const;
    void setHeaderField(const QByteArray &name, const QByteArray &value);
    void removeHeaderField(const QByteArray &name);

    QByteArray messageData() const;
    QByteArray body() const { return m_body; }
    void setBody(const QByteArray &body) { m_body = body; }

private:
    bool parseLine(QByteArrayView line);
    bool parseRequestLine(QByteArrayView line);

    bool m_isRequest = true;
    bool m_headerComplete = false;
    bool m_failed = false;
    QByteArray m_pending; // an incomplete line
    qsizetype m_headBytes = 0;
    QByteArray m_method;
    QByteArray m_target;
    QUrl m_url; // the target parsed, once
    QByteArray m_version;
    int m_statusCode = 0;
    QByteArray m_reason;
    QList<QPair<QByteArray, QByteArray>> m_fields;
    QByteArray m_body;
};
