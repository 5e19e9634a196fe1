#include "Model/Identity/SPUniqueIDGenerator.h"

#include "Logging/LGLog.h"
#include "Model/Identity/Hashids.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QRandomGenerator>
#include <QSysInfo>
#include <QUuid>

#include <atomic>
#include <mutex>
#include <optional>

// Ids are compared across devices that never talk to each other, so their numbers come from the
// system's cryptographically strong generator (private state, seeded by the kernel), never from a
// generator shared with the rest of the process or seeded from the clock. Two ids of one process
// differ in the counter; ids of different processes share all three numbers with a probability of
// about 2^-64, as both random numbers are 32 bits wide.
namespace {

const std::optional<Hashids> &encoder()
{
    static const std::optional<Hashids> hashids = Hashids::create();
    return hashids;
}

quint64 processNumber()
{
    static const quint64 number = QRandomGenerator::system()->generate();
    return number;
}

std::atomic<quint64> s_counter { 0 };

// Guards the read-check-write of the device id, so that two threads asking at once get one id.
std::mutex s_deviceIDMutex;

} // namespace

QList<quint64> SPUniqueIDGenerator::nextNumbers()
{
    const quint64 drawn = QRandomGenerator::system()->generate();
    return { processNumber(), drawn, s_counter.fetch_add(1, std::memory_order_relaxed) };
}

QString SPUniqueIDGenerator::encode(const QList<quint64> &numbers)
{
    const std::optional<Hashids> &hashids = encoder();
    if (hashids) {
        const QByteArray text = hashids->encode(numbers);
        if (!text.isEmpty())
            return QString::fromLatin1(text);
    }
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString SPUniqueIDGenerator::generateUniqueID()
{
    return encode(nextNumbers());
}

QString SPUniqueIDGenerator::generateUniqueIDForEntityName(const QString &entityName)
{
    return generateUniqueID() + QLatin1Char('@') + entityName;
}

QString SPUniqueIDGenerator::entityNameFromUniqueID(const QString &uniqueID)
{
    // Exactly one "@", with a name after it; read in place, as every look-up by id asks it.
    const qsizetype at = uniqueID.indexOf(QLatin1Char('@'));
    if (at < 0 || at + 1 == uniqueID.size() || uniqueID.indexOf(QLatin1Char('@'), at + 1) >= 0)
        return {};
    return uniqueID.mid(at + 1);
}

QString SPUniqueIDGenerator::userDefaultsUniqueID()
{
    return userDefaultsUniqueID(UserDefaults::standard());
}

QString SPUniqueIDGenerator::userDefaultsUniqueID(UserDefaults &defaults)
{
    return userDefaultsUniqueID(defaults, QString::fromLatin1(QSysInfo::machineUniqueId()));
}

QString SPUniqueIDGenerator::userDefaultsUniqueID(UserDefaults &defaults, const QString &machineID)
{
    const QString key = QString::fromLatin1(kDeviceIDKey);
    const QString machineKey = QString::fromLatin1(kDeviceMachineKey);
    const std::lock_guard<std::mutex> lock(s_deviceIDMutex);
    QString deviceID = defaults.stringValue(key);
    const QString recordedMachine = defaults.stringValue(machineKey);
    // A home folder copied to another machine brings the device id along; two machines under one id
    // would write one store folder and one series of iterations. The id is kept only on the machine that
    // made it (a machine without an id of its own keeps the stored one).
    const bool otherMachine = !deviceID.isEmpty() && !machineID.isEmpty() && !recordedMachine.isEmpty()
        && recordedMachine != machineID;
    const bool changed = deviceID.isEmpty() || otherMachine || (!machineID.isEmpty() && recordedMachine.isEmpty());
    if (deviceID.isEmpty() || otherMachine)
        deviceID = generateUniqueID();
    if (changed) {
        defaults.setValue(deviceID, key);
        if (!machineID.isEmpty())
            defaults.setValue(machineID, machineKey);
        // The id names this device's folder in every database package: it must reach the disk now.
        if (!defaults.synchronize()) {
            constexpr quint64 kWarningFlag = 2;
            LGLog::log(true, kWarningFlag, kWarningFlag, 0, __FILE__, __func__, __LINE__, QVariant(),
                       "Warning: the device id %s could not be written to the user defaults", qPrintable(deviceID));
        }
    }
    return deviceID;
}
