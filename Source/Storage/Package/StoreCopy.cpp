/*
 * Copies one SQLite file through a temporary file beside the target. The source is opened
 * read-only and the temporary file read-write, and the backup API copies the pages in steps. A
 * step that meets a busy or locked store is retried until a time budget runs out; then the copy is
 * closed and renamed over the target. Connection closes each handle on every early return, and
 * QTemporaryFile deletes the partial file unless the rename succeeded.
 */
#include "Storage/Package/StoreCopy.h"

#include "Platform/ObjectStore/SteppedBackup.h"
#include "Platform/Sqlite/SqliteLibrary.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <sqlite3.h>

#include <cstdio>

namespace {

// Closes a connection when the scope ends.
struct Connection
{
    sqlite3 *handle = nullptr;
    // sqlite3_close_v2 takes a null handle harmlessly, so a connection never opened, or one
    // already closed and set to null, closes nothing.
    ~Connection() { sqlite3_close_v2(handle); }
};

bool storeError(Error *error, const QString &source, const QString &detail)
{
    return Error::set(error, Error::kAppDomain, Error::kAppCode,
                      QStringLiteral("The database “%1” could not be copied: %2").arg(source, detail),
                      { { Error::kFilePathKey, source } });
}

QString connectionError(sqlite3 *handle)
{
    // sqlite3_open_v2 leaves the handle null only when it could not allocate one, hence the
    // out-of-memory text.
    return handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QStringLiteral("out of memory");
}

} // namespace

namespace StoreCopy {

bool copyStore(const QString &source, const QString &target, Error *error)
{
    if (!QFileInfo(source).isFile())
        return storeError(error, source, QStringLiteral("there is no such file."));

    // The copy goes to a unique name beside the target first.
    QTemporaryFile partial(QFileInfo(target).absolutePath() + QStringLiteral("/.") + QFileInfo(target).fileName()
                           + QStringLiteral(".copy-XXXXXX"));
    if (!partial.open())
        return storeError(error, source, partial.errorString());
    // The file only reserves the unique name, since SQLite opens it itself. The object still
    // removes it when the scope ends.
    partial.close();

    SqliteLibrary::requireSetUp();
    Connection from;
    Connection to;
    if (sqlite3_open_v2(QFile::encodeName(source).constData(), &from.handle, SQLITE_OPEN_READONLY, nullptr)
        != SQLITE_OK)
        return storeError(error, source, connectionError(from.handle));
    if (sqlite3_open_v2(QFile::encodeName(partial.fileName()).constData(), &to.handle,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr)
        != SQLITE_OK)
        return storeError(error, source, connectionError(to.handle));

    sqlite3_backup *backup = sqlite3_backup_init(to.handle, "main", from.handle, "main");
    if (!backup)
        return storeError(error, source, connectionError(to.handle));
    SteppedBackup steps(backup, kPagesPerStep);
    int status = SQLITE_OK;
    int waited = 0;
    // An OK step means pages remain; DONE or any other error ends the loop. BUSY or LOCKED waits
    // and retries until the waits add up to the timeout: 5000 / 10 gives about 500 retries.
    // sqlite3_sleep returns the time it actually slept.
    for (;;) {
        status = steps.step();
        if (status == SQLITE_OK)
            continue;
        if ((status != SQLITE_BUSY && status != SQLITE_LOCKED) || waited >= kBusyTimeoutMilliseconds)
            break;
        waited += sqlite3_sleep(kBusyRetryMilliseconds);
    }
    // The backup is finished on every path, so its hold on both connections ends before they
    // close.
    sqlite3_backup_finish(backup);
    if (status != SQLITE_DONE)
        return storeError(error, source, QString::fromUtf8(sqlite3_errstr(status)));
    // A file that is not a database fails here rather than in the step on some SQLite versions.
    if (sqlite3_errcode(to.handle) != SQLITE_OK)
        return storeError(error, source, connectionError(to.handle));
    // The copy is closed here, not by the destructor, so that a close error is reported. The
    // handle is then nulled so the destructor does not close it again.
    if (sqlite3_close(to.handle) != SQLITE_OK)
        return storeError(error, source, connectionError(to.handle));
    to.handle = nullptr;

    // On POSIX, rename puts the file in place in one step and replaces an existing target.
    if (::rename(QFile::encodeName(partial.fileName()).constData(), QFile::encodeName(target).constData()) != 0)
        return storeError(error, source, QStringLiteral("the copy could not be moved to “%1”.").arg(target));
    // Auto-removal is turned off only after the rename, when the temporary name no longer exists.
    partial.setAutoRemove(false);
    return true;
}

} // namespace StoreCopy
