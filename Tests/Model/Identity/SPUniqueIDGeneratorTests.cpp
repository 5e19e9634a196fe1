#include "Model/Identity/Hashids.h"
#include "Model/Identity/SPUniqueIDGenerator.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <random>
#include <set>
#include <thread>
#include <vector>

TEST(SPUniqueIDGenerator, BareIDs_AreHashidsOfTheThreeNumbers)
{
    // The lottery '1', eight characters of time, a separator, the drawn number, a separator, the counter.
    const QRegularExpression bare(QStringLiteral("^1[a-zA-Z0-9]{13,25}$"));
    const QString id = SPUniqueIDGenerator::generateUniqueID();
    EXPECT_TRUE(bare.match(id).hasMatch()) << id.toStdString();

    const QList<quint64> first = SPUniqueIDGenerator::nextNumbers();
    const QList<quint64> second = SPUniqueIDGenerator::nextNumbers();
    ASSERT_EQ(first.size(), 3);
    ASSERT_EQ(second.size(), 3);
    // The second number is drawn per id (42 bits, times 101, plus the lottery's fix); the third counts.
    EXPECT_NE(first.at(1), second.at(1));
    EXPECT_LT(first.at(1), (quint64(1) << 42) * 101);
    EXPECT_GT(second.at(2), first.at(2));
    EXPECT_EQ(SPUniqueIDGenerator::encode(first), QString::fromLatin1(Hashids::create()->encode(first)));
}

namespace {

QString idAt(qint64 msecs, quint64 drawn, quint64 counter)
{
    return SPUniqueIDGenerator::encode(SPUniqueIDGenerator::numbersAt(msecs, drawn, counter));
}

// The lottery and the eight characters of time.
constexpr qsizetype kTimePrefix = 9;

} // namespace

TEST(SPUniqueIDGenerator, IDs_SortByTheirMillisecondWhateverTheirOtherNumbers)
{
    std::mt19937_64 random(21);
    const qint64 from = QDateTime(QDate(1991, 1, 1), QTime(), Qt::UTC).toMSecsSinceEpoch();
    const qint64 to = 44LL * 44 * 44 * 44 * 44 * 44 * 44 * 44 - 1; // in the year 2414
    // Random times over the whole range, and neighbours where the time's base-44 digits carry.
    std::vector<qint64> times;
    for (int i = 0; i < 4000; ++i)
        times.push_back(from + qint64(random() % quint64(to - from)));
    for (qint64 carry : { 44LL * 44, 44LL * 44 * 44 * 44, 44LL * 44 * 44 * 44 * 44 * 44 * 44 }) {
        const qint64 at = (QDateTime::currentMSecsSinceEpoch() / carry + 1) * carry;
        for (qint64 t : { at - 1, at, at + 1 })
            times.push_back(t);
    }
    times.push_back(from);
    times.push_back(to);
    std::sort(times.begin(), times.end());
    times.erase(std::unique(times.begin(), times.end()), times.end());

    QString previous;
    for (qint64 time : times) {
        const QString id = idAt(time, random(), random() % 200000);
        const QString sameTime = idAt(time, random(), random() % 200000);
        ASSERT_EQ(id.at(0), QLatin1Char('1')) << time;
        // The time alone decides the prefix, so ids of one millisecond share it and the next sorts after.
        ASSERT_EQ(id.left(kTimePrefix), sameTime.left(kTimePrefix)) << time;
        ASSERT_NE(id, sameTime);
        ASSERT_LT(previous, id) << time << " " << previous.toStdString() << " " << id.toStdString();
        previous = id;
    }
}

TEST(SPUniqueIDGenerator, IDsOfOneMillisecondAndCounter_DifferInEachBitOfTheDrawnNumber)
{
    // The longest id until the year 2414 and the 3.7 millionth id of a run.
    const qint64 lastTime = 44LL * 44 * 44 * 44 * 44 * 44 * 44 * 44 - 1;
    EXPECT_LE(idAt(lastTime, ~quint64(0), 44 * 44 * 44 * 44 - 1).size(), 24);

    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    QSet<QString> ids;
    for (int bit = 0; bit < 42; ++bit)
        ids.insert(idAt(now, quint64(1) << bit, 7));
    ids.insert(idAt(now, 0, 7));
    EXPECT_EQ(ids.size(), 43);
}

TEST(SPUniqueIDGenerator, EntityNames_AreReadBackFromIDsWithExactlyOneAt)
{
    const QString id = SPUniqueIDGenerator::generateUniqueIDForEntityName(QStringLiteral("Client"));
    EXPECT_TRUE(id.endsWith(QStringLiteral("@Client"))) << id.toStdString();
    // The bare part is a whole id as generateUniqueID makes them, written in place.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^1[a-zA-Z0-9]{13,25}@Client$")).match(id).hasMatch())
        << id.toStdString();
    EXPECT_EQ(SPUniqueIDGenerator::entityNameFromUniqueID(id), QStringLiteral("Client"));

    const struct
    {
        const char *id;
        const char *entityName; // null: none
    } cases[] = {
        { "gJk4@LineItem", "LineItem" }, { "@Client", "Client" }, { "gJk4", nullptr },
        { "a@b@Client", nullptr },       { "gJk4@", nullptr },    { "", nullptr },
    };
    for (const auto &c : cases) {
        const QString name = SPUniqueIDGenerator::entityNameFromUniqueID(QString::fromLatin1(c.id));
        if (c.entityName) {
            EXPECT_EQ(name, QLatin1String(c.entityName)) << c.id;
        } else {
            EXPECT_TRUE(name.isNull()) << c.id << " gave " << name.toStdString();
        }
    }
}

TEST(SPUniqueIDGenerator, ManyIDs_FromOneAndFromSeveralThreads_AreAllDifferent)
{
    constexpr int kSingle = 20000;
    QSet<QString> ids;
    ids.reserve(kSingle);
    for (int i = 0; i < kSingle; ++i)
        ids.insert(SPUniqueIDGenerator::generateUniqueIDForEntityName(QStringLiteral("Entry")));
    EXPECT_EQ(ids.size(), kSingle);

    constexpr int kThreads = 8;
    constexpr int kPerThread = 4000;
    const QString before = SPUniqueIDGenerator::generateUniqueID();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::vector<QStringList> made(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&made, t] {
            for (int i = 0; i < kPerThread; ++i)
                made[t].append(SPUniqueIDGenerator::generateUniqueID());
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    const QString after = SPUniqueIDGenerator::generateUniqueID();
    QSet<QString> all;
    for (const QStringList &list : made) {
        all.unite(QSet<QString>(list.cbegin(), list.cend()));
        // Each thread's ids follow one another in time, and all lie between the ids made before and after.
        for (qsizetype i = 1; i < list.size(); ++i)
            ASSERT_LE(list.at(i - 1).left(kTimePrefix), list.at(i).left(kTimePrefix)) << i;
        EXPECT_LT(before, list.front());
        EXPECT_LT(list.back(), after);
    }
    EXPECT_EQ(all.size(), kThreads * kPerThread);
}

namespace {

// The random parts of the next `count` ids of this thread.
std::vector<quint64> drawnNumbers(int count)
{
    std::vector<quint64> drawn;
    for (int i = 0; i < count; ++i)
        drawn.push_back(SPUniqueIDGenerator::nextNumbers().at(1) / 101);
    return drawn;
}

} // namespace

TEST(SPUniqueIDGenerator, ThreadsAndForkedChildren_DrawNumbersOfTheirOwn)
{
    // Each thread has a generator of its own: seeded alike, two threads would draw the same numbers.
    constexpr int kThreads = 4;
    constexpr int kDraws = 64;
    std::vector<std::vector<quint64>> drawn(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&drawn, t] { drawn[t] = drawnNumbers(kDraws); });
    for (std::thread &thread : threads)
        thread.join();
    std::set<quint64> all;
    for (const std::vector<quint64> &numbers : drawn)
        all.insert(numbers.begin(), numbers.end());
    EXPECT_EQ(all.size(), std::size_t(kThreads * kDraws));

    // A forked child starts with a copy of its parent's generator, and must not repeat its numbers.
    drawnNumbers(1);
    int channel[2];
    ASSERT_EQ(pipe(channel), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::vector<quint64> numbers = drawnNumbers(kDraws);
        const ssize_t size = ssize_t(numbers.size() * sizeof(quint64));
        _exit(write(channel[1], numbers.data(), std::size_t(size)) == size ? 0 : 1);
    }
    close(channel[1]);
    const std::vector<quint64> parent = drawnNumbers(kDraws);
    std::vector<quint64> fromChild(kDraws);
    const ssize_t size = ssize_t(fromChild.size() * sizeof(quint64));
    ssize_t got = 0;
    while (got < size) {
        const ssize_t now = read(channel[0], reinterpret_cast<char *>(fromChild.data()) + got, std::size_t(size - got));
        if (now <= 0)
            break;
        got += now;
    }
    close(channel[0]);
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_EQ(got, size);
    std::set<quint64> both(parent.begin(), parent.end());
    both.insert(fromChild.begin(), fromChild.end());
    EXPECT_EQ(both.size(), std::size_t(2 * kDraws));
}

TEST(SPUniqueIDGenerator, IDs_DrawOnTheirOwnGeneratorAndLeaveTheProcessGeneratorAlone)
{
    // Ids made in between must not reseed or advance the C library's generator that others use.
    srandom(4242);
    const long first = random();
    const long second = random();
    srandom(4242);
    EXPECT_EQ(random(), first);
    for (int i = 0; i < 10; ++i)
        SPUniqueIDGenerator::generateUniqueID();
    EXPECT_EQ(random(), second);

    // Consecutive ids of one process do not share their drawn number, so ids of two devices that start
    // at the same moment do not line up.
    QSet<quint64> drawn;
    for (int i = 0; i < 100; ++i)
        drawn.insert(SPUniqueIDGenerator::nextNumbers().at(1));
    EXPECT_GT(drawn.size(), 90);
}

namespace {

class DeviceIDTest : public ::testing::Test
{
protected:
    std::unique_ptr<UserDefaults> open()
    {
        return std::make_unique<UserDefaults>(
            std::make_unique<QSettings>(m_dir.filePath(QStringLiteral("settings.ini")), QSettings::IniFormat));
    }
    QTemporaryDir m_dir;
};

} // namespace

TEST_F(DeviceIDTest, FirstRequest_StoresTheIDForThisAndLaterRuns)
{
    auto defaults = open();
    EXPECT_FALSE(defaults->hasStoredValue(QString::fromLatin1(SPUniqueIDGenerator::kDeviceIDKey)));
    const QString deviceID = SPUniqueIDGenerator::userDefaultsUniqueID(*defaults);
    EXPECT_FALSE(deviceID.isEmpty());
    EXPECT_FALSE(deviceID.contains(QLatin1Char('@')));
    EXPECT_EQ(defaults->stringValue(QString::fromLatin1(SPUniqueIDGenerator::kDeviceIDKey)), deviceID);
    EXPECT_EQ(SPUniqueIDGenerator::userDefaultsUniqueID(*defaults), deviceID);

    // A later run reads the settings file afresh.
    defaults.reset();
    auto later = open();
    EXPECT_EQ(SPUniqueIDGenerator::userDefaultsUniqueID(*later), deviceID);
}

TEST_F(DeviceIDTest, ThreadsAskingAtOnce_GetOneID)
{
    auto defaults = open();
    constexpr int kThreads = 6;
    std::vector<QString> answers(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] { answers[t] = SPUniqueIDGenerator::userDefaultsUniqueID(*defaults); });
    for (std::thread &thread : threads)
        thread.join();
    for (const QString &answer : answers)
        EXPECT_EQ(answer, answers.front());
    EXPECT_EQ(defaults->stringValue(QString::fromLatin1(SPUniqueIDGenerator::kDeviceIDKey)), answers.front());
}

// A copied home folder brings the user defaults, and with them the device id, to a second machine.
TEST_F(DeviceIDTest, DefaultsCopiedToAnotherMachine_GiveThatMachineANewID)
{
    auto defaults = open();
    const QString first = SPUniqueIDGenerator::userDefaultsUniqueID(*defaults, QStringLiteral("machine-1"));
    EXPECT_EQ(SPUniqueIDGenerator::userDefaultsUniqueID(*defaults, QStringLiteral("machine-1")), first);

    const QString second = SPUniqueIDGenerator::userDefaultsUniqueID(*defaults, QStringLiteral("machine-2"));
    EXPECT_NE(second, first);
    EXPECT_EQ(SPUniqueIDGenerator::userDefaultsUniqueID(*defaults, QStringLiteral("machine-2")), second);
    // A machine that reports no id of its own keeps what is stored.
    EXPECT_EQ(SPUniqueIDGenerator::userDefaultsUniqueID(*defaults, QString()), second);
}

// Defaults written before the machine was recorded keep their id and learn the machine.
TEST_F(DeviceIDTest, IDWithoutRecordedMachine_IsKeptAndTiedToThisMachine)
{
    auto defaults = open();
    defaults->setValue(QStringLiteral("older-id"), QString::fromLatin1(SPUniqueIDGenerator::kDeviceIDKey));
    EXPECT_EQ(SPUniqueIDGenerator::userDefaultsUniqueID(*defaults, QStringLiteral("machine-1")), "older-id");
    EXPECT_EQ(defaults->stringValue(QString::fromLatin1(SPUniqueIDGenerator::kDeviceMachineKey)), "machine-1");
    EXPECT_NE(SPUniqueIDGenerator::userDefaultsUniqueID(*defaults, QStringLiteral("machine-2")), "older-id");
}
