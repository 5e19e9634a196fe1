/*
 * Makes new UUID-based ids and keeps one device id in the user defaults, created the first time it
 * is asked for, under a mutex.
 */
#include "Storage/Package/StorageIdentity.h"

#include "Platform/Foundation/UserDefaults.h"

#include <QUuid>

#include <mutex>

namespace StorageIdentity {

const QString kDeviceIDKey = QStringLiteral("UniqueDeviceID");

QString generateUniqueID()
{
    // WithoutBraces gives the plain hyphenated form, 8-4-4-4-12 hex digits.
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString deviceUniqueID(UserDefaults &defaults)
{
    // Two first requests at once must not store two different ids.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    QString id = defaults.stringValue(kDeviceIDKey);
    // An absent or empty value starts a new id. It is stored and synchronized before the lock is
    // released, so a caller waiting on the lock reads it back.
    if (id.isEmpty()) {
        id = generateUniqueID();
        defaults.setValue(id, kDeviceIDKey);
        defaults.synchronize();
    }
    return id;
}

QString deviceUniqueID()
{
    return deviceUniqueID(UserDefaults::standard());
}

} // namespace StorageIdentity
