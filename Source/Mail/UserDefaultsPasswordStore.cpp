/*
 * Keeps SMTP passwords as plain string values in the user-defaults file, one key per user and
 * server, and keeps that file at mode 0600. setPassword writes or removes the value, flushes it
 * with synchronize, and restricts the file's mode around the write. password only reads the value.
 */
#include "Mail/UserDefaultsPasswordStore.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

const QString UserDefaultsPasswordStore::kGroup = QStringLiteral("INMailUsePassword");

namespace {

bool fileError(Error *error, const QString &path, int number)
{
    return Error::set(error, Error::kAppDomain, Error::kAppCode,
                      QStringLiteral("The settings file “%1” could not be kept private: %2")
                          .arg(path, QString::fromLocal8Bit(strerror(number))),
                      { { Error::kFilePathKey, path } });
}

} // namespace

UserDefaultsPasswordStore::UserDefaultsPasswordStore(UserDefaults &defaults)
    : m_defaults(defaults)
{ }

QString UserDefaultsPasswordStore::password(const QString &server, const QString &user) const
{
    return m_defaults.stringValue(key(server, user));
}

bool UserDefaultsPasswordStore::setPassword(const QString &server, const QString &user, const QString &password,
                                            Error *error)
{
    if (password.isEmpty()) {
        m_defaults.removeValue(key(server, user));
    } else {
        // Private before the password is in it; the settings are rewritten in place of the file, which
        // keeps its mode.
        if (!restrictToOwner(error))
            return false;
        // Comes only after restrictToOwner succeeded, so the password is never flushed into a file
        // other users can read.
        m_defaults.setValue(password, key(server, user));
    }
    if (!m_defaults.synchronize())
        return Error::set(error, Error::kAppDomain, Error::kAppCode,
                          QStringLiteral("The settings file “%1” could not be written.").arg(m_defaults.fileName()));
    // Run again after the flush, so the file ends at mode 0600 on both paths, including removal,
    // which skipped the first call.
    return restrictToOwner(error);
}

QString UserDefaultsPasswordStore::plainFilePath() const
{
    return m_defaults.fileName();
}

QString UserDefaultsPasswordStore::key(const QString &server, const QString &user) const
{
    // For user "u" and server "s" the key is "INMailUsePassword/u@s".
    return kGroup + QLatin1Char('/') + user + QLatin1Char('@') + server;
}

bool UserDefaultsPasswordStore::restrictToOwner(Error *error) const
{
    const QString path = m_defaults.fileName();
    // The folder is made first, because O_CREAT cannot create a missing parent directory.
    QDir().mkpath(QFileInfo(path).absolutePath());
    const QByteArray file = QFile::encodeName(path);
    // O_CREAT makes the file if it is missing, and mode 0600 applies only to a newly made file.
    // fchmod then sets 0600 on a file that already existed.
    const int descriptor = ::open(file.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (descriptor < 0)
        return fileError(error, path, errno);
    // errno is saved before close, which could overwrite it.
    const int failure = ::fchmod(descriptor, 0600) == 0 ? 0 : errno;
    ::close(descriptor);
    return failure == 0 || fileError(error, path, failure);
}
