// Holds a package open for one device: while one process holds the lock, another that opens the same
// package for the same device is refused with a message that says so. The lock is an advisory lock on
// "Ambrel.lock" in the device's folder; the system releases it when the holder exits, also by a crash,
// so it never goes stale. Owned by the open document; used on one thread.
#pragma once

#include "Platform/Core/Error.h"

#include <QString>

#include <memory>

class INDBDeviceLock
{
public:
    static const QString kLockFileName; // "Ambrel.lock"

    // Takes the lock in `deviceFolder` (which must exist). `databaseName` names the database in the
    // message when another process holds it.
    static std::unique_ptr<INDBDeviceLock> acquire(const QString &deviceFolder, const QString &databaseName,
                                                   Error *error = nullptr);
    ~INDBDeviceLock();
    INDBDeviceLock(const INDBDeviceLock &) = delete;
    INDBDeviceLock &operator=(const INDBDeviceLock &) = delete;

    const QString &path() const { return m_path; }

private:
    INDBDeviceLock(int descriptor, QString path);

    int m_descriptor;
    QString m_path;
};
