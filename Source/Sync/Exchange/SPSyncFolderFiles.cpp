#include "Sync/Exchange/SPSyncFolderFiles.h"

#include "Model/Sync/SPChangeSet.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace {

const QString kShortIDKey = QStringLiteral("ShortID");
const QString kUniqueIDKey = QStringLiteral("UniqueID");
const QString kVersionKey = QStringLiteral("version");
const QString kIterationInfoKey = QStringLiteral("IterationInfo");
const QString kFolderKey = QStringLiteral("Folder");
const QString kKnownKeysKey = QStringLiteral("KnownKeys");
const QString kClockKey = QStringLiteral("Clock");
const QString kCounterKey = QStringLiteral("c");

bool fail(Error *error, const QString &what)
{
    return Error::set(error, QStringLiteral("Sync"), 0, what);
}

bool isString(const QVariant &value)
{
    return value.metaType().id() == QMetaType::QString;
}

bool isInteger(const QVariant &value)
{
    const int type = value.metaType().id();
    return type == QMetaType::LongLong || type == QMetaType::Int || type == QMetaType::ULongLong
        || type == QMetaType::UInt;
}

bool isNumber(const QVariant &value)
{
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
    return QStringLiteral("%1/%2/%3.%4")
        .arg(changeFolderPath(packagePath, deviceUniqueID))
        .arg(info.key().iteration() / kIterationsPerBucket)
        .arg(info.stringRepresentation(), QLatin1String(kChangeExtension));
}

QByteArray deviceFileData(const SPDevice &device, const SPIterationInfo &info, qint64 clock, Error *error)
{
    QVariantMap root;
    root.insert(kShortIDKey, device.shortID());
    root.insert(kUniqueIDKey, device.uniqueID());
    if (device.version())
        root.insert(kVersionKey, *device.version());
    if (!info.isNull())
        root.insert(kIterationInfoKey, info.stringRepresentation());
    root.insert(kFolderKey, device.uniqueID());
    QStringList known;
    for (const SPIterationKey &key : info.knownKeys())
        known.append(key.stringRepresentation());
    root.insert(kKnownKeysKey, known.join(QLatin1Char(',')));
    root.insert(kClockKey, clock);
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
    record.device = SPDevice(uniqueID.toString(), shortID.toString(), SPDevice::orderForShortID(shortID.toString()),
                             version);
    if (const QVariant clock = root->value(kClockKey); clock.isValid()) {
        if (!isInteger(clock) || clock.toLongLong() < 0) {
            fail(error, QStringLiteral("\"Clock\" is not a counter."));
            return std::nullopt;
        }
        record.clock = clock.toLongLong();
    }

    const QVariant infoText = root->value(kIterationInfoKey);
    const QVariant knownText = root->value(kKnownKeysKey);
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
        record.info = SPIterationInfo(SPIterationKey(shortID.toString(), 0));
    }
    return record;
}

QByteArray changeFileData(const SPChangeSet &changeSet, qint64 counter, Error *error)
{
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
    SPStoredChangeSet stored { std::move(*changeSet), iteration };
    if (const QVariant counter = root->value(kCounterKey); counter.isValid()) {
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
    const auto failed = [&](const QString &reason) {
        return Error::set(error, QStringLiteral("Sync"), 0,
                          QStringLiteral("The sync file “%1” could not be written: %2").arg(path, reason),
                          { { Error::kFilePathKey, path } });
    };
    if (data.isEmpty())
        return false; // the archive failed and said why
    if (!QDir().mkpath(QFileInfo(path).path()))
        return failed(QStringLiteral("its folder could not be made."));
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failed(file.errorString());
    if (file.write(data) != data.size())
        return failed(file.errorString());
    if (!file.commit())
        return failed(file.errorString());
    return true;
}

} // namespace SPSyncFolderFiles
