#include "HTTP/Core/Responses/HTTPDataResponse.h"

HTTPDataResponse::HTTPDataResponse(QByteArray data)
    : m_data(std::move(data))
{ }

QByteArray HTTPDataResponse::readDataOfLength(quint64 length)
{
    const quint64 remaining = m_offset < quint64(m_data.size()) ? quint64(m_data.size()) - m_offset : 0;
    const quint64 take = std::min(length, remaining);
    // The whole body is handed out shared; a part is copied, so that the socket never holds a view into a
    // response that a closing connection may drop while the write is still queued.
    const QByteArray block = m_data.mid(qsizetype(m_offset), qsizetype(take));
    m_offset += take;
    return block;
}
