/*
 * Implements three file responses on one helper that opens the file lazily and remembers a
 * failure. HTTPFileResponse reads with read() on the calling queue and moves the descriptor
 * position with lseek. HTTPAsyncFileResponse returns an empty block while it schedules a pread on
 * its own serial queue, tells the connection when data is ready, and hands the block out on the
 * next call; m_mutex guards the state both sides touch. HTTPDynamicFileResponse hooks into that
 * path through processReadBuffer to substitute keys. A failure to open or read ends in abort,
 * which calls responseDidAbort.
 */
#include "HTTP/Core/Responses/HTTPFileResponse.h"

#include "HTTP/Core/HTTPConnection.h"
#include "HTTP/HTTPLog.h"

#include <QFileInfo>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The largest block a file response reads at once (the connection asks for at most this much anyway).
constexpr quint64 kMaxReadBlock = 512 * 1024;

// The size is taken once, when the response is made, and later reads are bounded by it.
bool fileSize(const QString &path, const char *component, quint64 *size)
{
    if (path.isEmpty()) {
        HTTPLog::warning(QStringLiteral("%1: Init failed - Nil filePath").arg(QLatin1String(component)));
        return false;
    }
    const QFileInfo info(path);
    if (!info.exists() || !info.isReadable()) {
        HTTPLog::warning(QStringLiteral("%1: Init failed - Unable to get file attributes. filePath: %2").arg(QLatin1String(component), path));
        return false;
    }
    *size = quint64(info.size());
    return true;
}

QString pointerText(const void *pointer)
{
    return QStringLiteral("0x%1").arg(quintptr(pointer), 0, 16);
}

} // namespace

// ---- the file

HTTPResponseFile::~HTTPResponseFile()
{
    // -1 means the file was never opened, so only a real descriptor is closed.
    if (m_fd != -1)
        ::close(m_fd);
}

bool HTTPResponseFile::open(const char *component, const void *response, bool *failedNow)
{
    *failedNow = false;
    // m_failed is checked first so a failed file is never retried. An open descriptor is reused,
    // and *failedNow is true only on the call whose open fails, so the caller aborts once.
    if (m_failed)
        return false;
    if (m_fd != -1)
        return true;
    // O_CLOEXEC keeps the descriptor out of child processes started with exec.
    m_fd = ::open(m_path.toLocal8Bit().constData(), O_RDONLY | O_CLOEXEC);
    if (m_fd == -1) {
        HTTPLog::error(QStringLiteral("%1[%2]: Unable to open file. filePath: %3")
                           .arg(QLatin1String(component), pointerText(response), m_path));
        m_failed = true;
        *failedNow = true;
        return false;
    }
    return true;
}

// ---- synchronous

std::shared_ptr<HTTPFileResponse> HTTPFileResponse::create(const QString &path, std::weak_ptr<HTTPConnection> connection)
{
    quint64 size = 0;
    // For an existing file, links and relative parts are resolved. canonicalFilePath is empty for
    // a missing file, so the path as given reaches fileSize, which then refuses it.
    const QString resolved = QFileInfo(path).canonicalFilePath().isEmpty() ? path : QFileInfo(path).canonicalFilePath();
    if (!fileSize(resolved, "HTTPFileResponse", &size))
        return nullptr;
    return std::shared_ptr<HTTPFileResponse>(new HTTPFileResponse(resolved, size, std::move(connection)));
}

HTTPFileResponse::HTTPFileResponse(QString path, quint64 length, std::weak_ptr<HTTPConnection> connection)
    : m_connection(std::move(connection))
    , m_file(std::move(path))
    , m_fileLength(length)
{ }

HTTPFileResponse::~HTTPFileResponse() = default;

void HTTPFileResponse::abort()
{
    // The connection is told only if it still exists. The file is then marked failed so that later
    // reads return empty blocks.
    if (auto connection = m_connection.lock())
        connection->responseDidAbort(this);
    m_file.fail();
}

bool HTTPFileResponse::openFileIfNeeded()
{
    bool failedNow = false;
    const bool open = m_file.open("HTTPFileResponse", this, &failedNow);
    if (failedNow)
        abort();
    return open;
}

void HTTPFileResponse::setOffset(quint64 offset)
{
    // Without an open file the offset stays as it was.
    if (!openFileIfNeeded())
        return;
    m_fileOffset = offset;
    // m_fileOffset is set before the seek, so a failed lseek still changes the reported offset
    // before the response aborts.
    if (::lseek(m_file.descriptor(), off_t(offset), SEEK_SET) == -1) {
        HTTPLog::error(QStringLiteral("HTTPFileResponse[%1]: lseek failed - errno(%2) filePath(%3)").arg(pointerText(this)).arg(errno).arg(m_file.path()));
        abort();
    }
}

QByteArray HTTPFileResponse::readDataOfLength(quint64 length)
{
    if (!openFileIfNeeded())
        return {};
    // Example: a 1,000,000-byte file at offset 900,000 with 1,048,576 asked gives 100,000. The
    // inner min keeps the subtraction from wrapping when the offset is past the end.
    const quint64 want = std::min({length, m_fileLength - std::min(m_fileLength, m_fileOffset), kMaxReadBlock});
    if (want == 0)
        return {};
    QByteArray buffer(qsizetype(want), Qt::Uninitialized);
    const ssize_t result = ::read(m_file.descriptor(), buffer.data(), size_t(want));
    if (result < 0) {
        HTTPLog::error(QStringLiteral("HTTPFileResponse: Error(%1) reading file(%2)").arg(errno).arg(m_file.path()));
        abort();
        return {};
    }
    if (result == 0) {
        // The file became shorter than it was when the response was made.
        HTTPLog::error(QStringLiteral("HTTPFileResponse: Read EOF on file(%1)").arg(m_file.path()));
        abort();
        return {};
    }
    m_fileOffset += quint64(result);
    // On a short read the buffer shrinks to what was read, and the rest comes on the next call.
    buffer.resize(result);
    return buffer;
}

// ---- asynchronous

std::shared_ptr<HTTPAsyncFileResponse> HTTPAsyncFileResponse::create(const QString &path, std::weak_ptr<HTTPConnection> connection)
{
    quint64 size = 0;
    // Unlike HTTPFileResponse, the path is used as given, without resolving it.
    if (!fileSize(path, "HTTPAsyncFileResponse", &size))
        return nullptr;
    return std::shared_ptr<HTTPAsyncFileResponse>(new HTTPAsyncFileResponse(path, size, std::move(connection)));
}

HTTPAsyncFileResponse::HTTPAsyncFileResponse(QString path, quint64 length, std::weak_ptr<HTTPConnection> connection)
    : m_connection(std::move(connection))
    , m_file(std::move(path))
    , m_fileLength(length)
{ }

HTTPAsyncFileResponse::~HTTPAsyncFileResponse() = default;

// From the connection's queue or the read queue, without the lock (the connection may call back in).
void HTTPAsyncFileResponse::abort()
{
    std::weak_ptr<HTTPConnection> weak;
    {
        std::lock_guard lock(m_mutex);
        m_file.fail();
        // The weak pointer is copied under the lock because connectionDidClose may reset it from
        // another queue.
        weak = m_connection;
    }
    if (auto connection = weak.lock())
        connection->responseDidAbort(this);
}

bool HTTPAsyncFileResponse::openFileIfNeeded()
{
    bool failedNow = false;
    bool open = false;
    {
        std::lock_guard lock(m_mutex);
        open = m_file.open("HTTPAsyncFileResponse", this, &failedNow);
        // The read queue is made once, and only after the file has opened, since readDataOfLength
        // posts to it right after this call.
        if (open && !m_readQueue)
            m_readQueue = DispatchQueue::createSerial("HTTPAsyncFileResponse");
    }
    // Nothing will ever come: end the response rather than leave the connection waiting.
    if (failedNow)
        abort();
    return open;
}

void HTTPAsyncFileResponse::setOffset(quint64 offset)
{
    if (!openFileIfNeeded())
        return;
    std::lock_guard lock(m_mutex);
    // Both offsets move and any buffered or ready bytes are dropped, so the next read starts at
    // the new offset. pread needs no seek.
    m_fileOffset = offset;
    m_readOffset = offset;
    m_readBuffer.clear();
    m_data.clear();
    m_dataReady = false;
}

bool HTTPAsyncFileResponse::isDone() const
{
    std::lock_guard lock(m_mutex);
    // Done means the connection has taken every byte, not only that every byte was read.
    return m_fileOffset == m_fileLength;
}

QByteArray HTTPAsyncFileResponse::readDataOfLength(quint64 length)
{
    {
        std::lock_guard lock(m_mutex);
        // A ready block counts towards m_fileOffset only now, when the connection takes it.
        if (m_dataReady) {
            QByteArray block = std::move(m_data);
            m_data.clear();
            m_dataReady = false;
            m_fileOffset += quint64(block.size());
            return block;
        }
        // Only one read is in flight. Calls made meanwhile get empty blocks.
        if (m_readPending)
            return {};
    }
    if (!openFileIfNeeded())
        return {};
    {
        std::lock_guard lock(m_mutex);
        m_readPending = true;
    }
    // The task holds only a weak pointer, so a response dropped meanwhile is not kept alive and no
    // read happens.
    m_readQueue->async([weak = weak_from_this(), length] {
        if (auto self = weak.lock())
            self->readOnQueue(length);
    });
    // The connection waits for responseHasAvailableData and then calls again to collect the block.
    return {};
}

void HTTPAsyncFileResponse::readOnQueue(quint64 length)
{
    std::unique_lock lock(m_mutex);
    // Reads until there is something to hand out: a subclass may hold back all it has so far (a key that
    // continues in the next read), and an empty block would leave the connection waiting for nothing.
    do {
        const quint64 want = std::min({length, m_fileLength - std::min(m_fileLength, m_readOffset), kMaxReadBlock});
        QByteArray buffer(qsizetype(want), Qt::Uninitialized);
        // Once the whole file is read, want is 0 and no read happens. processReadBuffer still
        // runs, so a subclass can release the bytes it held back.
        const ssize_t result = want > 0 ? ::pread(m_file.descriptor(), buffer.data(), size_t(want), off_t(m_readOffset)) : 0;
        // A read error or an early end of file ends the response. m_readPending is cleared before
        // unlocking so that no call stays blocked by it.
        if (result <= 0 && want > 0) {
            if (result < 0)
                HTTPLog::error(QStringLiteral("HTTPAsyncFileResponse: Error(%1) reading file(%2)").arg(errno).arg(m_file.path()));
            else
                HTTPLog::error(QStringLiteral("HTTPAsyncFileResponse: Read EOF on file(%1)").arg(m_file.path()));
            m_readPending = false;
            lock.unlock();
            abort();
            return;
        }
        m_readOffset += quint64(std::max<ssize_t>(result, 0));
        m_readBuffer.append(buffer.constData(), std::max<ssize_t>(result, 0));
        processReadBuffer();
    } while (m_data.isEmpty() && !readFinished());
    m_readPending = false;
    const std::weak_ptr<HTTPConnection> weak = m_connection;
    lock.unlock();
    // The connection is told outside the lock because it may call readDataOfLength right away.
    if (auto connection = weak.lock())
        connection->responseHasAvailableData(this);
}

void HTTPAsyncFileResponse::processReadBuffer()
{
    // The base response passes every byte read straight through.
    m_data = std::move(m_readBuffer);
    m_readBuffer.clear();
    m_dataReady = true;
}

void HTTPAsyncFileResponse::connectionDidClose()
{
    std::lock_guard lock(m_mutex);
    // After this, reads and aborts no longer reach the connection.
    m_connection.reset();
}

// ---- dynamic

std::shared_ptr<HTTPDynamicFileResponse> HTTPDynamicFileResponse::create(const QString &path, std::weak_ptr<HTTPConnection> connection,
                                                                         const QString &separator, const QVariantMap &replacements)
{
    quint64 size = 0;
    if (!fileSize(path, "HTTPDynamicFileResponse", &size))
        return nullptr;
    std::shared_ptr<HTTPDynamicFileResponse> response(new HTTPDynamicFileResponse(path, size, std::move(connection)));
    // The separator is matched as UTF-8 bytes. An empty separator turns replacement off, since the
    // search loop needs s > 0.
    response->m_separator = separator.toUtf8();
    response->m_replacements = replacements;
    return response;
}

bool HTTPDynamicFileResponse::isDone() const
{
    std::lock_guard lock(m_mutex);
    // contentLength is 0 for this chunked response, so completion is tracked by the read state and
    // by whether the final block has been produced.
    return readFinished() && m_readBuffer.isEmpty() && !m_dataReady && m_handedOutLast;
}

// Replaces every separator-enclosed key that has a value; a key that may continue in the next read is
// held back (from its opening separator, or the last separator-length-less-one bytes) until it does.
void HTTPDynamicFileResponse::processReadBuffer()
{
    QByteArray &buffer = m_readBuffer;
    const qsizetype s = m_separator.size();
    qsizetype p = 0;
    qsizetype unpairedOpen = -1;
    while (s > 0) {
        // Example: separator "%%", buffer "a%%host%%b" and host mapped to "srv". open is 1 and
        // close is 7, the key is "host", the buffer becomes "asrvb" and p becomes 4.
        const qsizetype open = buffer.indexOf(m_separator, p);
        if (open < 0)
            break;
        const qsizetype close = buffer.indexOf(m_separator, open + s);
        if (close < 0) {
            unpairedOpen = open;
            break;
        }
        const QByteArray keyBytes = buffer.mid(open + s, close - open - s);
        const QString key = QString::fromUtf8(keyBytes);
        // The key must survive a UTF-8 round trip and be present in the map. Otherwise the pair
        // stays, and the search resumes after the closing separator so it is not taken as a new
        // opener.
        if (key.toUtf8() == keyBytes && m_replacements.contains(key)) {
            const QByteArray value = m_replacements.value(key).toString().toUtf8();
            buffer.replace(open, close + s - open, value);
            p = open + value.size();
        } else {
            p = close + s;
        }
    }
    // Until the file is fully read, the bytes from an unpaired opening separator are held back;
    // otherwise the last s-1 bytes are, since they could start a separator. Text before p is never
    // held back. Example: s = 2, 10 bytes and p = 4 give max(4, 9) = 9 deliverable bytes.
    qsizetype deliverable = buffer.size();
    if (!readFinished()) {
        if (unpairedOpen >= 0)
            deliverable = unpairedOpen;
        else
            deliverable = std::max<qsizetype>(std::max<qsizetype>(p, 0), buffer.size() - (s > 0 ? s - 1 : 0));
    }
    m_data = buffer.left(deliverable);
    buffer.remove(0, deliverable);
    m_dataReady = true;
    // The block produced after the last read and with nothing held back is the final one, which
    // isDone waits for.
    if (readFinished() && buffer.isEmpty())
        m_handedOutLast = true;
}
