#include "Model/Identity/SPUniqueIDGenerator.h"

#include "Logging/LGLog.h"
#include "Model/Identity/Hashids.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QDateTime>
#include <QRandomGenerator>
#include <QSysInfo>
#include <QUuid>

#include <pthread.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <mutex>
#include <optional>
#include <random>

// Ids are compared across devices that never talk to each other, so their random numbers come from a
// generator of each thread's own whose whole state is drawn from the system's cryptographically strong
// source when the thread makes its first id (and again in a forked child, which would otherwise repeat
// its parent's numbers), never from a generator shared with the rest of the process or seeded from the
// clock. Its numbers are as evenly spread as the system's, so uniqueness is the same, without a system
// call for every id (an import makes millions). Two ids of one process differ in the counter; ids of
// different devices share all three numbers only when made in the same millisecond with the same
// counter value, and then with a probability of 2^-42.
//
// Why ids sort by time: each saved row goes into the store's index on `uniqueID`. Random ids put every
// row of a save on another page of that index (read, journalled, written and synced), which in a store
// of millions of rows costs more than the rest of the save. Ids in time order land together at one
// place.
namespace {

// The lottery character of every new id. The digits that follow it begin with '1', which sorts below
// every leading digit a time from 1991 to 2414 has, so the time always takes eight characters.
constexpr char kLottery = '1';
constexpr int kTimeDigits = 8;
// The random number's width: the most whose second number (times 101, plus under 44) still takes nine
// characters, so an id takes at most 24 characters until its counter passes 44^4 (3.7 million ids).
constexpr int kDrawnBits = 42;
// The times the first number can hold without overflow (44^11 milliseconds, some 38 million years).
constexpr qint64 kTimeLimit = 1196683881290399744LL;

const std::optional<Hashids> &encoder()
{
    static const std::optional<Hashids> hashids = Hashids::create();
    return hashids;
}

// How the time's digits are written: valueOfRank[r] is the digit whose character is the r-th in sort
// order, among the digits the first number is written with after kLottery.
struct TimeDigits
{
    qsizetype lotteryIndex = 0;
    quint64 base = 0;
    QList<quint64> valueOfRank;
};

const TimeDigits &timeDigits()
{
    static const TimeDigits digits = [] {
        TimeDigits made;
        const std::optional<Hashids> &hashids = encoder();
        if (!hashids)
            return made;
        made.lotteryIndex = hashids->alphabet().indexOf(kLottery);
        const QByteArray written = hashids->digitsAfterLottery(kLottery);
        QByteArray sorted = written;
        std::sort(sorted.begin(), sorted.end());
        made.base = quint64(written.size());
        for (char c : sorted)
            made.valueOfRank.append(quint64(written.indexOf(c)));
        return made;
    }();
    return digits;
}

// The time of the next id: the clock, but never before the time of an earlier id of this process, so
// that a clock set back does not put new ids before older ones.
qint64 nextTime()
{
    static std::atomic<qint64> s_lastTime { 0 };
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    qint64 last = s_lastTime.load(std::memory_order_relaxed);
    while (last < now && !s_lastTime.compare_exchange_weak(last, now, std::memory_order_relaxed)) { }
    return std::max(last, now);
}

std::atomic<quint64> s_counter { 0 };

// Counts forks, so that a child draws its generators' state anew.
std::atomic<unsigned> s_forks { 0 };

// Fills a generator's whole state from the system's strong source (a seed sequence in the standard's
// sense, as far as the engines use one).
struct SystemSeed
{
    using result_type = quint32;
    template<class Iterator> void generate(Iterator begin, Iterator end)
    {
        QRandomGenerator::system()->generate(begin, end);
    }
};

quint64 drawRandom()
{
    static const bool watchingForks = [] {
        pthread_atfork(nullptr, nullptr, [] { s_forks.fetch_add(1, std::memory_order_relaxed); });
        return true;
    }();
    Q_UNUSED(watchingForks);
    thread_local std::optional<std::mt19937_64> generator;
    thread_local unsigned seededAtFork = 0;
    const unsigned forks = s_forks.load(std::memory_order_relaxed);
    if (!generator || seededAtFork != forks) {
        SystemSeed seed;
        generator.emplace(seed);
        seededAtFork = forks;
    }
    return (*generator)();
}

// Guards the read-check-write of the device id, so that two threads asking at once get one id.
std::mutex s_deviceIDMutex;

using Numbers = std::array<quint64, 3>;

Numbers numbersOf(qint64 msecsSinceEpoch, quint64 drawn, quint64 counter)
{
    const TimeDigits &digits = timeDigits();
    drawn &= (quint64(1) << kDrawnBits) - 1;
    quint64 time = quint64(std::clamp<qint64>(msecsSinceEpoch, 0, kTimeLimit - 1));
    if (digits.base == 0)
        return { time, drawn, counter };

    quint64 first = 0;
    quint64 place = 1;
    for (int i = 0; i < kTimeDigits || time > 0; ++i) {
        first += digits.valueOfRank.at(qsizetype(time % digits.base)) * place;
        time /= digits.base;
        place *= digits.base;
    }
    // The lottery index is the sum of each number modulo 100 plus its position, modulo the base; the
    // second number's remainder modulo 101 makes it kLottery's.
    const quint64 rest = (first % 100 + counter % 102) % digits.base;
    const quint64 fix = (quint64(digits.lotteryIndex) + digits.base - rest) % digits.base;
    return { first, drawn * 101 + fix, counter };
}

Numbers nextNumbersOf()
{
    const quint64 drawn = drawRandom();
    return numbersOf(nextTime(), drawn, s_counter.fetch_add(1, std::memory_order_relaxed));
}

} // namespace

QList<quint64> SPUniqueIDGenerator::nextNumbers()
{
    const Numbers numbers = nextNumbersOf();
    return { numbers.begin(), numbers.end() };
}

QList<quint64> SPUniqueIDGenerator::numbersAt(qint64 msecsSinceEpoch, quint64 drawn, quint64 counter)
{
    const Numbers numbers = numbersOf(msecsSinceEpoch, drawn, counter);
    return { numbers.begin(), numbers.end() };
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
    // Every object an import makes takes one: written straight into the one string it becomes, with no
    // list of numbers, bytes or bare id made on the way.
    const std::optional<Hashids> &hashids = encoder();
    const Numbers numbers = nextNumbersOf();
    char text[Hashids::encodedSizeLimit(std::tuple_size_v<Numbers>)];
    const qsizetype length = hashids ? hashids->encode(numbers, text) : 0;
    if (length == 0)
        return encode({ numbers.begin(), numbers.end() }) + QLatin1Char('@') + entityName;
    QString named(length + 1 + entityName.size(), Qt::Uninitialized);
    QChar *at = named.data();
    for (qsizetype i = 0; i < length; ++i)
        *at++ = QLatin1Char(text[i]);
    *at++ = QLatin1Char('@');
    std::copy(entityName.cbegin(), entityName.cend(), at);
    return named;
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
