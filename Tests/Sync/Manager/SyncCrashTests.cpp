// A device as a real process killed with SIGKILL at a chosen moment of its sync: right after its change
// file is renamed into place (before the store records the push), in the middle of the apply's
// transaction, and right after it commits. Started again, its store is sound, nothing it saved is lost or pushed twice, and the
// devices end the same. A process of this binary started with SYNC_CRASH_PACKAGE set is the device
// (SyncCrash.DeviceProcess).
#include "Sync/SyncTestSupport.h"

#include "Sync/Decisions/SPSyncDecisionJournal.h"

#include "Model/AmbrelModel.h"
#include "Model/Base/SPManagedObject.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {

const char *const kPackageVariable = "SYNC_CRASH_PACKAGE";
const char *const kClientVariable = "SYNC_CRASH_CLIENT";
const char *const kMomentVariable = "SYNC_CRASH_MOMENT";
const QString kAfterRename = QStringLiteral("after-rename");
const QString kInTheApply = QStringLiteral("in-the-apply");
const QString kAfterTheApply = QStringLiteral("after-the-apply");

QString company(SyncDevice &device, const QString &id)
{
    ManagedObject *object = device.object(id);
    return object ? object->valueForKey("company").toString() : QStringLiteral("<gone>");
}

// DEVICE-A started as a process of its own: it edits the client, saves, syncs and is killed (by itself
// right after its change file is in place, or by the test during the apply).
QProcess *startDeviceA(QProcess &process, const QString &package, const QString &client, const QString &moment)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(kPackageVariable, package);
    environment.insert(kClientVariable, client);
    environment.insert(kMomentVariable, moment);
    process.setProcessEnvironment(environment);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), { "--gtest_filter=SyncCrash.DeviceProcess" });
    return process.waitForStarted() ? &process : nullptr;
}

} // namespace

TEST(SyncCrash, DeviceProcess)
{
    if (qEnvironmentVariableIsEmpty(kPackageVariable))
        GTEST_SKIP() << "started by the other SyncCrash tests only";
    ASSERT_TRUE(AmbrelModel::currentModel());
    // Events run between the parts and while the sync writes, as in the application: its store and its
    // files are written on another thread meanwhile.
    SyncDevice device(qEnvironmentVariable(kPackageVariable), QStringLiteral("DEVICE-A"));
    ASSERT_TRUE(device.open());
    if (qEnvironmentVariable(kMomentVariable) == kAfterRename)
        device.engine().syncDataSource()->setDidWriteChangeFile([](const SPIterationInfo &) { ::raise(SIGKILL); });
    device.set(qEnvironmentVariable(kClientVariable), "company", "by A");
    device.save();
    // The edit is saved: the next save is the apply's.
    if (qEnvironmentVariable(kMomentVariable) == kAfterTheApply)
        QObject::connect(&device.context(), &ManagedObjectContext::didSave, [] { ::raise(SIGKILL); });
    std::printf("saved\n");
    std::fflush(stdout);
    device.sync();
    std::printf("synced\n");
    std::fflush(stdout);
    // Killed in the apply by the test; killed by itself right after the rename or the apply.
    QThread::sleep(60);
}

class SyncCrashTest : public SyncPackageTest
{
protected:
    // A and B in step, holding A's client "Acme"; A closed, for its process to open. The client's id.
    QString startInStep()
    {
        const QString id = SyncPackageTest::startInStep(m_a, m_b);
        m_a->kill();
        return id;
    }

    std::unique_ptr<SyncDevice> m_a;
    std::unique_ptr<SyncDevice> m_b;
};

// Killed right after its change file is renamed into place: neither the store nor the device file
// records the push. Started again, the device does not push the edit a second time (it would outrank
// B's later edit, made after seeing it), and the iteration reaches B though A has nothing more to push.
TEST_F(SyncCrashTest, KilledRightAfterItsChangeFileIsInPlace_PushesNothingTwice_AndTheEditReachesEveryone)
{
    const QString id = startInStep();
    SyncDevice &b = *m_b;
    const int pushedBefore = int(changeFilesOf(package(), "DEVICE-A").size());

    QProcess process;
    ASSERT_NE(startDeviceA(process, package(), id, kAfterRename), nullptr);
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);
    ASSERT_EQ(changeFilesOf(package(), "DEVICE-A").size(), pushedBefore + 1);

    ASSERT_TRUE(m_a->open());
    EXPECT_EQ(integrityOf(m_a->storePath()), "ok");
    EXPECT_TRUE(m_a->sync()) << m_a->lastError().toString().toStdString();
    EXPECT_EQ(changeFilesOf(package(), "DEVICE-A").size(), pushedBefore + 1);
    ASSERT_TRUE(b.sync());
    EXPECT_EQ(company(b, id), "by A");
    b.set(id, "company", "by B after A");
    b.save();
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(b.sync()) << b.lastError().toString().toStdString();
        EXPECT_TRUE(m_a->sync()) << m_a->lastError().toString().toStdString();
    }
    EXPECT_EQ(changeFilesOf(package(), "DEVICE-A").size(), pushedBefore + 1);
    EXPECT_EQ(company(*m_a, id), "by B after A");
    EXPECT_EQ(company(b, id), "by B after A");
    EXPECT_EQ(m_a->exportContent(), b.exportContent());
}

// Killed while the apply of B's many new clients writes the store (its rollback journal holds pages): the
// store comes back sound, holding all of them or none, and A's own edit, saved before, is not lost.
TEST_F(SyncCrashTest, KilledInTheApply_LeavesASoundStore_AndLosesNothingSavedBefore)
{
    const QString id = startInStep();
    SyncDevice &b = *m_b;
    constexpr int kClients = 1500;
    for (int client = 0; client < kClients; ++client)
        b.insert("Client", { { "company", QStringLiteral("from B %1").arg(client) } });
    b.save();
    ASSERT_TRUE(b.sync());

    QProcess process;
    ASSERT_NE(startDeviceA(process, package(), id, kInTheApply), nullptr);
    // Its edit saved, A syncs: the first write of the store after that is the apply's.
    QByteArray said;
    while (!said.contains("saved\n") && process.waitForReadyRead(120000))
        said += process.readAllStandardOutput();
    ASSERT_TRUE(said.contains("saved\n")) << said.toStdString();
    const QString journal = m_a->storePath() + "-journal";
    QElapsedTimer waited;
    waited.start();
    // On a machine so busy that the whole apply passes between two looks, the kill comes right after it.
    while (QFileInfo(journal).size() == 0 && !said.contains("synced\n") && waited.elapsed() < 120000) {
        if (process.waitForReadyRead(0))
            said += process.readAllStandardOutput();
        QThread::usleep(200);
    }
    ASSERT_EQ(process.state(), QProcess::Running);
    ::kill(pid_t(process.processId()), SIGKILL);
    ASSERT_TRUE(process.waitForFinished(10000));

    const bool killedInTheApply = QFileInfo(journal).size() > 0;
    // Opening rolls back what the kill left half-done.
    ASSERT_TRUE(m_a->open());
    EXPECT_EQ(integrityOf(m_a->storePath()), "ok");
    const int clientsAfterTheKill = int(m_a->context().executeFetchRequest(FetchRequest("Client")).size());
    EXPECT_TRUE(clientsAfterTheKill == 1 || clientsAfterTheKill == kClients + 1) << clientsAfterTheKill;
    EXPECT_TRUE(!killedInTheApply || clientsAfterTheKill == 1) << "the apply was not rolled back";
    EXPECT_EQ(company(*m_a, id), "by A");
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(m_a->sync()) << m_a->lastError().toString().toStdString();
        EXPECT_TRUE(b.sync()) << b.lastError().toString().toStdString();
    }
    EXPECT_EQ(company(b, id), "by A");
    EXPECT_EQ(int(b.context().executeFetchRequest(FetchRequest("Client")).size()), kClients + 1);
    EXPECT_EQ(m_a->exportContent(), b.exportContent());
}

// Killed right after the apply's transaction commits, before the sync goes on: A's edit gave way to B's
// (the incoming value wins), and the decision that dropped "by A" is in the store all the same, once, as
// the only trace of that edit.
TEST_F(SyncCrashTest, KilledRightAfterTheApplyCommits_KeepsTheDecisionThatDroppedItsEdit)
{
    const QString id = startInStep();
    SyncDevice &b = *m_b;
    b.set(id, "company", "by B");
    b.save();
    ASSERT_TRUE(b.sync());

    QProcess process;
    ASSERT_NE(startDeviceA(process, package(), id, kAfterTheApply), nullptr);
    ASSERT_TRUE(process.waitForFinished(120000));
    EXPECT_EQ(process.exitStatus(), QProcess::CrashExit);

    ASSERT_TRUE(m_a->open());
    EXPECT_EQ(integrityOf(m_a->storePath()), "ok");
    EXPECT_EQ(company(*m_a, id), "by B") << "the apply was committed before the kill";
    const auto decisionsKept = [&] {
        QList<SPSyncDecision> decisions;
        for (const SPSyncDecisionEntry &entry : SPSyncDecisionJournal::entries(m_a->coordinator()->metadata()))
            decisions.append(entry.decision);
        return decisions;
    };
    const QList<SPSyncDecision> kept = decisionsKept();
    EXPECT_TRUE(decisionsExcuseLoss(kept, id, "company", exportValue(QStringLiteral("by A")))) << kept.size() << " decisions kept";
    for (int round = 0; round < 2; ++round) {
        EXPECT_TRUE(m_a->sync()) << m_a->lastError().toString().toStdString();
        EXPECT_TRUE(b.sync()) << b.lastError().toString().toStdString();
    }
    EXPECT_EQ(company(*m_a, id), "by B");
    EXPECT_EQ(company(b, id), "by B");
    EXPECT_EQ(m_a->exportContent(), b.exportContent());
    EXPECT_EQ(decisionsKept().size(), kept.size()) << "a decision was kept twice";
}
