// A response whose body is a block of bytes in memory, handed out without copying. Connection queue.
#pragma once

#include "HTTP/Core/Responses/HTTPResponse.h"

class HTTPDataResponse : public HTTPResponse
{
public:
    explicit HTTPDataResponse(QByteArray data);

    quint64 contentLength() const override { return quint64(m_data.size()); }
    quint64 offset() const override { return m_offset; }
    void setOffset(quint64 offset) override { m_offset = offset; }
    QByteArray readDataOfLength(quint64 length) override;
    bool isDone() const override { return m_offset == quint64(m_data.size()); }
    const QByteArray &data() const { return m_data; }

private:
    quint64 m_offset = 0;
    QByteArray m_data;
};

// No body, only a status (and the fields a subclass adds): the base of the answers whose work is done
// when they are made.
class HTTPErrorResponse : public HTTPResponse
{
public:
    explicit HTTPErrorResponse(int status) : m_status(status) { }
    quint64 contentLength() const override { return 0; }
    quint64 offset() const override { return 0; }
    void setOffset(quint64) override { }
    QByteArray readDataOfLength(quint64) override { return {}; }
    bool isDone() const override { return true; }
    int status() const override { return m_status; }

protected:
    void setStatus(int status) { m_status = status; }

private:
    int m_status;
};

// No body; status 302 with a "Location".
class HTTPRedirectResponse : public HTTPErrorResponse
{
public:
    explicit HTTPRedirectResponse(QByteArray path) : HTTPErrorResponse(302), m_redirectPath(std::move(path)) { }
    Headers httpHeaders() const override { return {{"Location", m_redirectPath}}; }

private:
    QByteArray m_redirectPath;
};
