// What a connection sends after reading a request: a length, a status, extra header fields and a body
// that the connection pulls block by block. Called on the connection's queue only. A response that
// produces its body elsewhere tells its connection through responseHasAvailableData / responseDidAbort.
#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>

#include <memory>

class HTTPConnection;

class HTTPResponse
{
public:
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    virtual ~HTTPResponse() = default;

    // The body's length in bytes (ignored when chunked).
    virtual quint64 contentLength() const = 0;
    virtual quint64 offset() const = 0;
    virtual void setOffset(quint64 offset) = 0;
    // At most `length` bytes from the offset on, advancing it; an empty block: nothing ready now.
    virtual QByteArray readDataOfLength(quint64 length) = 0;
    virtual bool isDone() const = 0;

    // Optional parts; the defaults are what the connection assumes of a response without them.
    virtual bool delayResponseHeaders() const { return false; }
    virtual int status() const { return 0; } // 0: the connection's default (200)
    virtual Headers httpHeaders() const { return {}; }
    virtual bool isChunked() const { return false; }
    virtual void connectionDidClose() { }
    // The file a response sends, for the routing layer's content type; empty for other responses.
    virtual QString filePath() const { return {}; }
};
