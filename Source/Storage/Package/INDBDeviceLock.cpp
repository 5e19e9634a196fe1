/*
 * Takes an exclusive, non-blocking flock on a lock file in a device folder and wraps the open
 * descriptor in an object whose destructor closes it, which drops the lock. On success the holder
 * writes its process id into the file. A process refused the lock reads that id back to name the
 * holder in its error. The file itself is never removed; only the lock on it matters.
 */
#include "Storage/Package/INDBDeviceLock.h"

#include "Platform/Foundation/StringTables.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

const QString INDBDeviceLock::kLockFileName = QStringLiteral("Ambrel.lock");

namespace {

// A decimal qint64 id and its newline take at most 21 bytes, so 32 bytes read the whole record.
constexpr int kMaxHolderTextBytes = 32;

} // namespace

std::unique_ptr<INDBDeviceLock> INDBDeviceLock::acquire(const QString &deviceFolder, const QString &databaseName,
                                                        Error *error)
{
    const QString path = deviceFolder + QLatin1Char('/') + kLockFileName;
    // O_CREAT makes the file on first use. O_CLOEXEC keeps started programs from inheriting the
    // descriptor, which would keep the lock held after this process exits.
    const int descriptor = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) {
        Error::set(error, Error::kAppDomain, Error::kAppCode,
                   localizedAppString(QStringLiteral("The database “%1” could not be opened: %2"))
                       .arg(databaseName, QString::fromLocal8Bit(std::strerror(errno))),
                   { { Error::kFilePathKey, path } });
        return nullptr;
    }
    int status;
    // A signal can interrupt flock, so EINTR is retried. LOCK_NB makes a held lock fail at once
    // with EWOULDBLOCK instead of waiting.
    do {
        status = ::flock(descriptor, LOCK_EX | LOCK_NB);
    } while (status != 0 && errno == EINTR);
    if (status != 0) {
        const bool heldElsewhere = errno == EWOULDBLOCK;
        // errno is kept here because pread and close below may change it.
        const int reason = errno;
        char holder[kMaxHolderTextBytes + 1] = {};
        // The text is taken by count, not by the zero terminator: "4242\n" gives count 5, which is
        // trimmed to "4242".
        const ssize_t count = ::pread(descriptor, holder, kMaxHolderTextBytes, 0);
        ::close(descriptor);
        const QString process = count > 0 ? QString::fromLatin1(holder, int(count)).trimmed() : QString();
        const QString text = heldElsewhere
            ? localizedAppString(QStringLiteral("The database “%1” is already open in another $AppName process "
                                                "on this computer (process %2). Close it there first."))
                  .arg(databaseName, process.isEmpty() ? QStringLiteral("?") : process)
            : localizedAppString(QStringLiteral("The database “%1” could not be opened: %2"))
                  .arg(databaseName, QString::fromLocal8Bit(std::strerror(reason)));
        Error::set(error, Error::kAppDomain, Error::kAppCode, text, { { Error::kFilePathKey, path } });
        return nullptr;
    }
    // The holder's process id, for the message another process shows. Should this fail, only that
    // message loses its detail: the lock holds either way.
    const QByteArray pid = QByteArray::number(qint64(::getpid())) + '\n';
    // Truncating first keeps a shorter id from leaving the tail of a longer earlier one. Writing
    // "42\n" over "12345\n" would otherwise read back as "42\n45".
    const bool recorded = ::ftruncate(descriptor, 0) == 0
        && ::pwrite(descriptor, pid.constData(), size_t(pid.size()), 0) == ssize_t(pid.size());
    Q_UNUSED(recorded);
    // The object takes ownership of the descriptor; the lock lasts as long as the object does.
    return std::unique_ptr<INDBDeviceLock>(new INDBDeviceLock(descriptor, path));
}

INDBDeviceLock::INDBDeviceLock(int descriptor, QString path)
    : m_descriptor(descriptor)
    , m_path(std::move(path))
{ }

// The lock file is left in place, and the next acquire reuses it.
INDBDeviceLock::~INDBDeviceLock()
{
    ::close(m_descriptor); // releases the lock
}
