// Devices as real processes on one shared package folder, killed with SIGKILL at random moments (in a
// save, a push, an apply, right after a file is renamed into place) and started again; then every device
// syncs until nothing changes. The copies must end the same, and every edit a process acknowledged
// (its save returned) must be there unless a later edit over it, a deletion, or a kept sync decision
// that dropped that very value explains it.
// Run by hand with the stress target:
//     SYNC_KILL_ROUNDS=40 SYNC_KILL_SEED=7 build/test/Tests/sync_stress --gtest_filter='SyncStress.Killed*'
// A process of this binary started with SYNC_PEER_PACKAGE set is one device (SyncStress.PeerProcess).
#include "Sync/SyncTestSupport.h"

#include "Model/AmbrelModel.h"
#include "Model/Base/SPManagedObject.h"
#include "Sync/Decisions/SPSyncDecisionJournal.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

namespace {

const char *const kPackageVariable = "SYNC_PEER_PACKAGE";
const char *const kDeviceVariable = "SYNC_PEER_DEVICE";
const char *const kSeedVariable = "SYNC_PEER_SEED";
constexpr int kPeers = 3;
constexpr int kPeerSteps = 400;

void acknowledge(const QString &line)
{
    std::printf("%s\n", qPrintable(line));
    std::fflush(stdout);
}

} // namespace

// One device: random inserts, edits and deletions of clients, each acknowledged once saved, and syncs
// (some pushing a part per save), until it is killed.
TEST(SyncStress, PeerProcess)
{
    if (qEnvironmentVariableIsEmpty(kPackageVariable))
        GTEST_SKIP() << "started by SyncStress.KilledProcesses only";
    ASSERT_TRUE(AmbrelModel::currentModel());
    SyncDevice device(qEnvironmentVariable(kPackageVariable), qEnvironmentVariable(kDeviceVariable));
    QRandomGenerator random(quint32(qEnvironmentVariableIntValue(kSeedVariable)));
    device.setEventsBetweenParts(false);
    if (random.bounded(2) == 0)
        device.setPartBytes(1);
    ASSERT_TRUE(device.open());
    // Values name the device and this process's seed, so that no value of one round comes again in another
    // and a lost one can be traced to the save that made it.
    const QString valuePrefix = qEnvironmentVariable(kDeviceVariable) + QLatin1Char('-') + qEnvironmentVariable(kSeedVariable);
    int counter = 0;
    for (int step = 0; step < kPeerSteps; ++step) {
        const QList<ManagedObject *> clients = device.context().executeFetchRequest(FetchRequest("Client"));
        const int choice = int(random.bounded(10));
        QString line;
        if (choice < 3 || clients.isEmpty()) {
            ManagedObject *client = device.insert("Client", { { "company", QStringLiteral("c%1-%2").arg(valuePrefix).arg(++counter) } });
            line = QStringLiteral("insert %1").arg(SPManagedObject::uniqueIDOfObject(client));
        } else if (choice < 7) {
            ManagedObject *client = clients[int(random.bounded(quint32(clients.size())))];
            const QString value = QStringLiteral("%1-%2").arg(valuePrefix).arg(++counter);
            const QString prior = client->valueForKey("company").toString();
            client->setValueForKey(value, "company");
            line = QStringLiteral("edit %1 %2 %3").arg(SPManagedObject::uniqueIDOfObject(client), value, prior);
        } else if (choice < 8) {
            ManagedObject *client = clients[int(random.bounded(quint32(clients.size())))];
            line = QStringLiteral("delete %1").arg(SPManagedObject::uniqueIDOfObject(client));
            device.context().deleteObject(client);
        } else {
            device.sync();
            continue;
        }
        // Said before the save too: a process killed between its save and the acknowledgement may have
        // saved the change, and a deletion or edit of it then explains what others see.
        acknowledge(QStringLiteral("try ") + line);
        Error error;
        if (device.context().save(&error))
            acknowledge(line);
    }
}

TEST(SyncStress, KilledProcesses_ConvergeAndLoseNoAcknowledgedEdit)
{
    ASSERT_TRUE(AmbrelModel::currentModel());
    const int rounds = qEnvironmentVariableIsSet("SYNC_KILL_ROUNDS") ? qEnvironmentVariableIntValue("SYNC_KILL_ROUNDS") : 12;
    QRandomGenerator random(quint32(qEnvironmentVariableIsSet("SYNC_KILL_SEED") ? qEnvironmentVariableIntValue("SYNC_KILL_SEED") : 1));
    QTemporaryDir dir;
    const QString package = dir.filePath("Shop.ambreldb3");
    QStringList acknowledged;
    QStringList tried; // saves begun, acknowledged or not
    int kills = 0;
    for (int round = 0; round < rounds; ++round) {
        std::vector<std::unique_ptr<QProcess>> peers;
        for (int index = 0; index < kPeers; ++index) {
            auto peer = std::make_unique<QProcess>();
            QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
            environment.insert(kPackageVariable, package);
            environment.insert(kDeviceVariable, QStringLiteral("PEER-%1").arg(index));
            environment.insert(kSeedVariable, QString::number(random.generate() % 100000));
            peer->setProcessEnvironment(environment);
            peer->setProcessChannelMode(QProcess::SeparateChannels);
            peer->start(QCoreApplication::applicationFilePath(), { "--gtest_filter=SyncStress.PeerProcess" });
            ASSERT_TRUE(peer->waitForStarted());
            peers.push_back(std::move(peer));
        }
        // Each is killed at a moment of its own, most while they work (opening its store takes about a
        // second, a step about a tenth of one). The moment counts from when its test begins: on a busy
        // machine the process alone may need seconds to start.
        std::vector<QByteArray> outputs(peers.size());
        for (std::size_t index = 0; index < peers.size(); ++index) {
            QProcess &peer = *peers[index];
            while (!outputs[index].contains("[ RUN") && peer.waitForReadyRead(60000))
                outputs[index] += peer.readAllStandardOutput();
            QThread::msleep(random.bounded(300, 3000));
            if (peer.state() == QProcess::Running) {
                ::kill(pid_t(peer.processId()), SIGKILL);
                ++kills;
            }
        }
        for (std::size_t index = 0; index < peers.size(); ++index) {
            peers[index]->waitForFinished(60000);
            outputs[index] += peers[index]->readAllStandardOutput();
            for (const QByteArray &line : outputs[index].split('\n')) {
                if (line.startsWith("insert ") || line.startsWith("edit ") || line.startsWith("delete "))
                    acknowledged.append(QString::fromUtf8(line));
                else if (line.startsWith("try "))
                    tried.append(QString::fromUtf8(line.mid(4)));
            }
        }
    }

    // Everyone back, syncing until nothing changes; each store sound as the kill left it.
    std::vector<std::unique_ptr<SyncDevice>> devices;
    for (int index = 0; index < kPeers; ++index) {
        devices.push_back(std::make_unique<SyncDevice>(package, QStringLiteral("PEER-%1").arg(index)));
        if (QFileInfo::exists(devices.back()->storePath())) {
            EXPECT_EQ(integrityOf(devices.back()->storePath()), "ok") << devices.back()->deviceID().toStdString();
        }
        devices.back()->setEventsBetweenParts(false);
        Error error;
        ASSERT_TRUE(devices.back()->open(&error)) << error.toString().toStdString();
    }
    for (int round = 0; round < 6; ++round) {
        for (auto &device : devices)
            device->sync();
    }
    for (auto &device : devices)
        EXPECT_TRUE(device->sync()) << device->lastError().toString().toStdString();
    const QString reference = devices[0]->exportContent();
    for (auto &device : devices)
        EXPECT_EQ(device->exportContent(), reference);

    QList<SPSyncDecision> decisions;
    for (auto &device : devices) {
        for (const SPSyncDecisionEntry &entry : SPSyncDecisionJournal::entries(device->coordinator()->metadata()))
            decisions.append(entry.decision);
    }
    // What a later save (acknowledged or not: a killed process may have saved it) explains: a deletion
    // of the object, an edit made over the value.
    QSet<QString> deleted;
    QSet<QString> editedOver; // "id value"
    for (const QString &line : std::as_const(tried)) {
        const QStringList parts = line.split(' ');
        if (parts[0] == "delete")
            deleted.insert(parts[1]);
        if (parts[0] == "edit")
            editedOver.insert(parts[1] + QLatin1Char(' ') + parts.value(3));
    }
    int lost = 0;
    for (const QString &line : std::as_const(acknowledged)) {
        const QStringList parts = line.split(' ');
        const QString &id = parts[1];
        if (deleted.contains(id))
            continue;
        ManagedObject *object = devices[0]->object(id);
        bool kept = false;
        if (!object)
            kept = decisionsExcuseLoss(decisions, id);
        else if (parts[0] != "edit")
            kept = true;
        else
            kept = object->valueForKey("company").toString() == parts[2]
                || editedOver.contains(id + QLatin1Char(' ') + parts[2])
                || decisionsExcuseLoss(decisions, id, "company", parts[2]);
        if (!kept) {
            ++lost;
            // Every save tried on the object, for tracing.
            QStringList history;
            for (const QString &other : std::as_const(tried)) {
                if (other.section(' ', 1, 1) == id)
                    history.append(other);
            }
            ADD_FAILURE() << "lost: " << line.toStdString() << " (now "
                          << (object ? object->valueForKey("company").toString().toStdString() : std::string("gone"))
                          << "); tried on it:\n" << history.join('\n').toStdString();
        }
    }
    std::printf("%d rounds, %d processes killed, %lld acknowledged edits, %lld decisions kept, %d lost\n", rounds,
                kills, qlonglong(acknowledged.size()), qlonglong(decisions.size()), lost);
    if (lost > 0) {
        dir.setAutoRemove(false);
        std::printf("package kept: %s\n", qPrintable(package));
    }
    EXPECT_GT(acknowledged.size(), 0);
}
