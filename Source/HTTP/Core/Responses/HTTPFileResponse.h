// Responses whose body is a file: HTTPFileResponse reads it on the connection's queue; HTTPAsyncFileResponse
// reads it on a queue of its own and tells the connection when a block is ready; HTTPDynamicFileResponse
// replaces keys between separators ("%%host%%") on the way and is sent chunked. Made on the connection's
// queue and used there; the asynchronous reads touch their own state only on their read queue.
#pragma once

#include "HTTP/Core/Responses/HTTPResponse.h"
#include "Platform/Dispatch/DispatchQueue.h"

#include <QString>
#include <QVariantMap>

#include <memory>
#include <mutex>

// The file behind a file response: opened on first use, closed with the response, and failed for good
// once it could not be opened or the response gave up on it.
class HTTPResponseFile
{
public:
    explicit HTTPResponseFile(QString path) : m_path(std::move(path)) { }
    ~HTTPResponseFile();
    HTTPResponseFile(const HTTPResponseFile &) = delete;
    HTTPResponseFile &operator=(const HTTPResponseFile &) = delete;

    const QString &path() const { return m_path; }
    int descriptor() const { return m_fd; }
    // Whether the file is open, opening it now if need be. A failure to open is logged in the name of
    // `component` and `response`, and sets *failedNow so that the caller ends its response once.
    bool open(const char *component, const void *response, bool *failedNow);
    void fail() { m_failed = true; }

private:
    QString m_path;
    int m_fd = -1;
    bool m_failed = false;
};

class HTTPFileResponse : public HTTPResponse
{
public:
    // Null (with a warning) for a missing path or a file whose size cannot be read.
    static std::shared_ptr<HTTPFileResponse> create(const QString &path, std::weak_ptr<HTTPConnection> connection);
    ~HTTPFileResponse() override;

    quint64 contentLength() const override { return m_fileLength; }
    quint64 offset() const override { return m_fileOffset; }
    void setOffset(quint64 offset) override;
    QByteArray readDataOfLength(quint64 length) override;
    bool isDone() const override { return m_fileOffset == m_fileLength; }
    QString filePath() const override { return m_file.path(); }

protected:
    HTTPFileResponse(QString path, quint64 length, std::weak_ptr<HTTPConnection> connection);
    void abort();

private:
    bool openFileIfNeeded();

    std::weak_ptr<HTTPConnection> m_connection;
    HTTPResponseFile m_file;
    quint64 m_fileLength = 0;
    quint64 m_fileOffset = 0;
};

class HTTPAsyncFileResponse : public HTTPResponse, public std::enable_shared_from_this<HTTPAsyncFileResponse>
{
public:
    static std::shared_ptr<HTTPAsyncFileResponse> create(const QString &path, std::weak_ptr<HTTPConnection> connection);
    ~HTTPAsyncFileResponse() override;

    quint64 contentLength() const override { return m_fileLength; }
    quint64 offset() const override { return m_fileOffset; }
    void setOffset(quint64 offset) override;
    QByteArray readDataOfLength(quint64 length) override;
    bool isDone() const override;
    void connectionDidClose() override;
    QString filePath() const override { return m_file.path(); }

protected:
    HTTPAsyncFileResponse(QString path, quint64 length, std::weak_ptr<HTTPConnection> connection);
    // On the read queue: turns the buffered bytes into the block for the connection (subclasses rewrite
    // them); called with the state lock held.
    virtual void processReadBuffer();
    bool readFinished() const { return m_readOffset == m_fileLength; }

    QByteArray m_readBuffer;       // bytes read and not yet handed on
    QByteArray m_data;             // the block ready for the connection
    bool m_dataReady = false;
    mutable std::mutex m_mutex;    // guards the fields shared with the read queue

private:
    bool openFileIfNeeded();
    void readOnQueue(quint64 length);
    void abort();

    std::weak_ptr<HTTPConnection> m_connection; // guarded by m_mutex: the read queue tells it too
    HTTPResponseFile m_file;                     // opened under m_mutex
    quint64 m_fileLength = 0;
    quint64 m_fileOffset = 0; // bytes handed to the connection
    quint64 m_readOffset = 0; // bytes read from the file
    bool m_readPending = false;
    std::shared_ptr<DispatchQueue> m_readQueue;
};

class HTTPDynamicFileResponse : public HTTPAsyncFileResponse
{
public:
    static std::shared_ptr<HTTPDynamicFileResponse> create(const QString &path, std::weak_ptr<HTTPConnection> connection,
                                                           const QString &separator, const QVariantMap &replacements);

    quint64 contentLength() const override { return 0; }
    void setOffset(quint64) override { }
    bool isChunked() const override { return true; }
    bool isDone() const override;

protected:
    void processReadBuffer() override;

private:
    using HTTPAsyncFileResponse::HTTPAsyncFileResponse;
    QByteArray m_separator;
    QVariantMap m_replacements;
    bool m_handedOutLast = false;
};
