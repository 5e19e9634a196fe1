#include "Model/Identity/Hashids.h"
#include "Model/Identity/SPUniqueIDGenerator.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QRegularExpression>
#include <QSet>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

TEST(SPUniqueIDGenerator, BareIDs_AreHashidsOfTheThreeNumbers)
{
    const QRegularExpression bare(QStringLiteral("^[a-zA-Z0-9]{6,24}$"));
    const QString id = SPUniqueIDGenerator::generateUniqueID();
    EXPECT_TRUE(bare.match(id).hasMatch()) << id.toStdString();

    const QList<quint64> first = SPUniqueIDGenerator::nextNumbers();
    const QList<quint64> second = SPUniqueIDGenerator::nextNumbers();
    ASSERT_EQ(first.size(), 3);
    ASSERT_EQ(second.size(), 3);
    // The first number belongs to the process, the second is drawn per id, the third counts.
    EXPECT_EQ(first.at(0), second.at(0));
    EXPECT_LE(first.at(1), quint64(0xffffffffu));
    EXPECT_GT(second.at(2), first.at(2));
    EXPECT_EQ(SPUniqueIDGenerator::encode(first), QString::fromLatin1(Hashids::create()->encode(first)));
}

TEST(SPUniqueIDGenerator, EntityNames_AreReadBackFromIDsWithExactlyOneAt)
{
    const QString id = SPUniqueIDGenerator::generateUniqueIDForEntityName(QStringLiteral("Client"));
    EXPECT_TRUE(id.endsWith(QStringLiteral("@Client"))) << id.toStdString();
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
    QSet<QString> all;
    for (const QStringList &list : made)
        all.unite(QSet<QString>(list.cbegin(), list.cend()));
    EXPECT_EQ(all.size(), kThreads * kPerThread);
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
