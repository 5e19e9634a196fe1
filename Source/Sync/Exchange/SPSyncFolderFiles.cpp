/*
 * Builds the paths of the device and change files inside a database package, turns a device record
 * or a change set into a keyed-archive dictionary and reads one back, checking each value's kind
 * before using it. Reads never trust the bytes: any missing, mistyped or mismatched value ends in
 * nullopt with a "Sync" error. Writes go through writeFile, which only replaces a file once the
 * new bytes are durable and read back equal. folderIdentity pairs a path with its device and inode
 * numbers.
 */
#include "Sync/Exchange/SPSyncFolderFiles.h"

#include "Model/Sync/SPChangeSet.h"
#include "Sync/SPSyncError.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// These strings are the on-disk dictionary keys shared with every other machine's files; renaming
// one makes existing files unreadable.
const QString kShortIDKey = QStringLiteral("ShortID");
const QString kUniqueIDKey = QStringLiteral("UniqueID");
const QString kVersionKey = QStringLiteral("version");
const QString kIterationInfoKey = QStringLiteral("IterationInfo");
const QString kFolderKey = QStringLiteral("Folder");
const QString kKnownKeysKey = QStringLiteral("KnownKeys");
const QString kClockKey = QStringLiteral("Clock");
const QString kAdoptedSavesKey = QStringLiteral("AdoptedSaves");
const QString kAdoptedInKey = QStringLiteral("AdoptedIn");
const QString kCounterKey = QStringLiteral("c");

// Sets a "Sync" error with code 0; readDeviceFile and readChangeFile ignore what it returns and
// return nullopt themselves.
bool fail(Error *error, const QString &what)
{
    return Error::set(error, QStringLiteral("Sync"), 0, what);
}

bool isString(const QVariant &value)
{
    // Compares the exact stored type, so a number, or bytes that would convert to text, is
    // rejected rather than converted.
    return value.metaType().id() == QMetaType::QString;
}

bool isInteger(const QVariant &value)
{
    // An archive may decode a counter as any of these four integer types; a double such as 3.5 is
    // not accepted where a counter is needed.
    const int type = value.metaType().id();
    return type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::ULongLong
        || type == QMetaType::UInt;
}

bool isNumber(const QVariant &value)
{
    // Only "version" takes this wider check, so a fractional database version passes.
    return isInteger(value) || value.metaType().id() == QMetaType::Double;
}

} // namespace

namespace SPSyncFolderFiles {

QString deviceFilePath(const QString &packagePath, const QString &deviceUniqueID)
{
    return QStringLiteral("%1/%2/%3.%4").arg(packagePath, QLatin1String(kDevicesFolder), deviceUniqueID,
                                              QLatin1String(kDeviceExtension));
}

QString changeFolderPath(const QString &packagePath, const QString &deviceUniqueID)
{
    return QStringLiteral("%1/%2/%3").arg(packagePath, QLatin1String(kChangesFolder), deviceUniqueID);
}

QString changeFilePath(const QString &packagePath, const QString &deviceUniqueID, const SPIterationInfo &info)
{
    // Integer division puts a hundred iterations in each subfolder: iteration 250 goes in folder
    // 2, iteration 99 in folder 0.
    return QStringLiteral("%1/%2/%3.%4")
        .arg(changeFolderPath(packagePath, deviceUniqueID))
        .arg(info.key().iteration() / kIterationsPerBucket)
        .arg(info.stringRepresentation(), QLatin1String(kChangeExtension));
}

QString AdoptedSaves::stringRepresentation() const
{
    // pushedIn is left out; the device file stores it under its own key.
    return QStringLiteral("%1 %2").arg(fromDevice).arg(throughRecordID);
}

std::optional<AdoptedSaves> AdoptedSaves::parse(const QString &text)
{
    const QStringList pieces = text.split(QLatin1Char(' '));
    bool ok = false;
    // ok stays false unless there are exactly two pieces and the second is a number, and the test
    // below checks ok first, so pieces[0] is never read from a text without a space.
    const qint64 through = pieces.size() == 2 ? pieces[1].toLongLong(&ok) : 0;
    // A record id of 0 or below is rejected, so "X 0" fails even with a valid device id.
    if (!ok || through <= 0 || !SPDevice::isValidUniqueID(pieces[0]))
        return std::nullopt;
    return AdoptedSaves { pieces[0], through, {} };
}

QByteArray deviceFileData(const SPDevice &device, const SPIterationInfo &info, qint64 clock,
                          const AdoptedSaves &adopted, Error *error)
{
    QVariantMap root;
    root.insert(kShortIDKey, device.shortID());
    root.insert(kUniqueIDKey, device.uniqueID());
    // Written only when known; readDeviceFile treats a missing "version" as none.
    if (device.version())
        root.insert(kVersionKey, *device.version());
    // With a null info the key is left out, and the reader falls back to "KnownKeys" or to
    // iteration 0.
    if (!info.isNull())
        root.insert(kIterationInfoKey, info.stringRepresentation());
    root.insert(kFolderKey, device.uniqueID());
    QStringList known;
    for (const SPIterationKey &key : info.knownKeys())
        known.append(key.stringRepresentation());
    // An empty key list gives an empty string, which the reader takes as no keys.
    root.insert(kKnownKeysKey, known.join(QLatin1Char(',')));
    root.insert(kClockKey, clock);
    if (!adopted.isNull())
        root.insert(kAdoptedSavesKey, adopted.stringRepresentation());
    // Written only for an iteration of 1 or above, the same bound readDeviceFile demands.
    if (!adopted.isNull() && adopted.pushedIn.iteration() > 0)
        root.insert(kAdoptedInKey, adopted.pushedIn.stringRepresentation());
    return SPChangeSet::archivedData(root, error);
}

std::optional<DeviceRecord> readDeviceFile(const QByteArray &data, const QString &expectedUniqueID, Error *error)
{
    const std::optional<QVariantMap> root = SPChangeSet::unarchivedPropertyList(data, error);
    if (!root)
        return std::nullopt;
    const QVariant uniqueID = root->value(kUniqueIDKey);
    const QVariant shortID = root->value(kShortIDKey);
    if (!isString(uniqueID) || !isString(shortID)) {
        fail(error, QStringLiteral("the device file lacks \"UniqueID\" or \"ShortID\"."));
        return std::nullopt;
    }
    // A file copied under another device's name is rejected, since the name is where the change
    // folder is looked up.
    if (uniqueID.toString() != expectedUniqueID || !SPDevice::isValidUniqueID(uniqueID.toString())) {
        fail(error, QStringLiteral("the device file names another device (%1).").arg(uniqueID.toString()));
        return std::nullopt;
    }
    if (!SPIterationKey::isValidShortID(shortID.toString())) {
        fail(error, QStringLiteral("the short id \"%1\" is not valid.").arg(shortID.toString()));
        return std::nullopt;
    }
    std::optional<double> version;
    if (const QVariant value = root->value(kVersionKey); value.isValid()) {
        if (!isNumber(value)) {
            fail(error, QStringLiteral("\"version\" is not a number."));
            return std::nullopt;
        }
        version = value.toDouble();
    }
    DeviceRecord record;
    // The device's order is derived from its short id, not stored.
    record.device = SPDevice(uniqueID.toString(), shortID.toString(), SPDevice::orderForShortID(shortID.toString()),
                             version);
    // Absent means 0; a negative or non-integer clock fails the whole read.
    if (const QVariant clock = root->value(kClockKey); clock.isValid()) {
        if (!isInteger(clock) || clock.toLongLong() < 0) {
            fail(error, QStringLiteral("\"Clock\" is not a counter."));
            return std::nullopt;
        }
        record.clock = clock.toLongLong();
    }
    if (const QVariant adopted = root->value(kAdoptedSavesKey); adopted.isValid()) {
        const std::optional<AdoptedSaves> parsed = isString(adopted) ? AdoptedSaves::parse(adopted.toString()) : std::nullopt;
        if (!parsed) {
            fail(error, QStringLiteral("\"AdoptedSaves\" names no device and save."));
            return std::nullopt;
        }
        record.adopted = *parsed;
        // Read only when "AdoptedSaves" is present; on its own it is ignored.
        if (const QVariant in = root->value(kAdoptedInKey); in.isValid()) {
            const std::optional<SPIterationKey> key = isString(in) ? SPIterationKey::parse(in.toString()) : std::nullopt;
            if (!key || key->iteration() < 1) {
                fail(error, QStringLiteral("\"AdoptedIn\" names no iteration."));
                return std::nullopt;
            }
            // Under a short id the device gave up after a clash, the iteration went out again joined
            // with others: it no longer tells which iteration holds them.
            if (key->deviceShortID() == shortID.toString())
                record.adopted.pushedIn = *key;
        }
    }

    const QVariant infoText = root->value(kIterationInfoKey);
    const QVariant knownText = root->value(kKnownKeysKey);
    // "IterationInfo" wins when present and must belong to this short id.
    if (infoText.isValid()) {
        const std::optional<SPIterationInfo> info = isString(infoText) ? SPIterationInfo::parse(infoText.toString())
                                                                       : std::nullopt;
        if (!info || info->key().deviceShortID() != shortID.toString()) {
            fail(error, QStringLiteral("\"IterationInfo\" is not an iteration of this device."));
            return std::nullopt;
        }
        record.info = *info;
    } else if (isString(knownText) && !knownText.toString().isEmpty() && knownText.toString() != QLatin1String("(null)")) {
        SPIterationKey own(shortID.toString(), 0);
        QList<SPIterationKey> dependents;
        for (const QString &piece : knownText.toString().split(QLatin1Char(','))) {
            const std::optional<SPIterationKey> key = SPIterationKey::parse(piece);
            if (!key) {
                fail(error, QStringLiteral("\"KnownKeys\" holds \"%1\".").arg(piece));
                return std::nullopt;
            }
            if (key->deviceShortID() == shortID.toString())
                own = *key;
            else
                dependents.append(*key);
        }
        record.info = SPIterationInfo(own, dependents);
    } else {
        // With neither, the device counts as at iteration 0 with no dependents.
        record.info = SPIterationInfo(SPIterationKey(shortID.toString(), 0));
    }
    return record;
}

QByteArray changeFileData(const SPChangeSet &changeSet, qint64 counter, Error *error)
{
    // The counter travels beside the change set's own collections under "c".
    QVariantMap root = changeSet.propertyList();
    root.insert(kCounterKey, counter);
    return SPChangeSet::archivedData(root, error);
}

std::optional<SPStoredChangeSet> readChangeFile(const QByteArray &data, qint64 iteration, Error *error)
{
    const std::optional<QVariantMap> root = SPChangeSet::unarchivedPropertyList(data, error);
    if (!root)
        return std::nullopt;
    std::optional<SPChangeSet> changeSet = SPChangeSet::fromPropertyList(*root, error);
    if (!changeSet)
        return std::nullopt;
    // The iteration number is the counter unless the file carries "c".
    SPStoredChangeSet stored { std::move(*changeSet), iteration };
    if (const QVariant counter = root->value(kCounterKey); counter.isValid()) {
        // A non-integer or negative "c" fails the read instead of falling back to the iteration.
        if (!isInteger(counter) || counter.toLongLong() < 0) {
            fail(error, QStringLiteral("\"c\" is not a counter."));
            return std::nullopt;
        }
        stored.counter = counter.toLongLong();
    }
    return stored;
}

bool writeFile(const QString &path, const QByteArray &data, Error *error)
{
    const auto failed = [&](const QString &reason, int code = SPSyncError::Failed) {
        return Error::set(error, SPSyncError::kDomain, code,
                          QStringLiteral("The sync file “%1” could not be written: %2").arg(path, reason),
                          { { Error::kFilePathKey, path } });
    };
    // A full disk or exhausted quota gets its own error code so callers can tell it from other
    // failures; everything else carries the system's message.
    const auto systemFailure = [&](int code) {
        if (code == ENOSPC || code == EDQUOT)
            return failed(QStringLiteral("the disk is full. Changes are kept and synced once there is room."),
                          SPSyncError::DiskFull);
        return failed(qt_error_string(code));
    };
    // No error is set here: the failed archive already set one. Empty data is also never written,
    // so an empty file never replaces a good one.
    if (data.isEmpty())
        return false; // the archive failed and said why
    const QFileInfo target(path);
    if (!QDir().mkpath(target.path()))
        return failed(QStringLiteral("its folder could not be made."));

    // Written beside the target under a name no reader takes (hidden, no sync extension), made durable
    // and read back before it replaces anything: a full disk can leave a short file while every call
    // reports success, and a short file must never take the place of a good one.
    const QString temporaryPath = QStringLiteral("%1/.%2.%3.tmp")
                                      .arg(target.path(), target.fileName())
                                      .arg(QCoreApplication::applicationPid());
    const QByteArray temporary = QFile::encodeName(temporaryPath);
    // The process id in the name keeps two processes writing the same target off one temporary
    // file; O_TRUNC clears one left by an earlier crash.
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return systemFailure(errno);
    // Removes the temporary file before reporting, so a failed write leaves only the earlier
    // target, if any.
    const auto discard = [&](int code) {
        ::unlink(temporary.constData());
        return systemFailure(code);
    };
    // Partial writes are resumed and EINTR retried; a write that returns 0 is treated as a full
    // disk.
    for (qint64 written = 0; written < data.size();) {
        const ssize_t count = ::write(fd, data.constData() + written, std::size_t(data.size() - written));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            const int code = count < 0 ? errno : ENOSPC;
            ::close(fd);
            return discard(code);
        }
        written += count;
    }
    struct stat status {};
    // fsync comes before fstat so the size checked is the one the disk holds.
    if (::fsync(fd) != 0 || ::fstat(fd, &status) != 0) {
        const int code = errno;
        ::close(fd);
        return discard(code);
    }
    if (::close(fd) != 0)
        return discard(errno);
    // A short file after a successful write is reported as a full disk.
    if (status.st_size != data.size())
        return discard(ENOSPC);
    QFile check(temporaryPath);
    // Compares every byte, catching a file of the right size with wrong content.
    if (!check.open(QIODevice::ReadOnly) || check.readAll() != data) {
        ::unlink(temporary.constData());
        return failed(QStringLiteral("what was written reads back differently."));
    }
    check.close();
    // The temporary file sits in the target's folder, so the rename swaps the whole file at once
    // on that file system.
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0)
        return discard(errno);
    // The rename itself is made durable, so a crash cannot take back a push that counted.
    if (const int folder = ::open(QFile::encodeName(target.path()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

std::optional<FolderIdentity> folderIdentity(const QString &path)
{
    struct stat status {};
    // stat follows symbolic links, so a link to a folder gives that folder's identity; anything
    // that is not a folder gives nullopt.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0 || !S_ISDIR(status.st_mode))
        return std::nullopt;
    return FolderIdentity { quint64(status.st_dev), quint64(status.st_ino) };
}

} // namespace SPSyncFolderFiles
