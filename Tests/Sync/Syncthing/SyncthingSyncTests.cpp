#include "Sync/Syncthing/SyncthingPeer.h"
#include "Sync/SyncTestSupport.h"

#include "Model/AmbrelModel.h"
#include "Model/Base/SPManagedObject.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

#include <functional>

namespace {

constexpr int kWaitMilliseconds = 60000;

// Runs the event loop (watchers, timers) until `done` holds or the time is up.
bool waitFor(const std::function<bool()> &done, int milliseconds = kWaitMilliseconds)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(50);
    }
    return true;
}

} // namespace

// Two databases kept in step by two Syncthing instances on loopback: each device edits while the other
// syncs, and Syncthing's own temporary files and conflict copies come along. Both converge; nothing is
// lost but what a logged rule decided.
TEST(SyncthingSync, TwoDevicesEditingWhileTheOtherSyncs_Converge)
{
    if (SyncthingPeer::executable().isEmpty())
        GTEST_SKIP() << "syncthing is not installed (tools/debian-packages.txt lists it)";
    ASSERT_TRUE(AmbrelModel::currentModel());
    QTemporaryDir root;
    const QString packageA = root.filePath("A/Shop.ambreldb3");
    const QString packageB = root.filePath("B/Shop.ambreldb3");
    QDir().mkpath(packageA);
    QDir().mkpath(packageB);

    SyncthingPeer peerA;
    SyncthingPeer peerB;
    QString error;
    ASSERT_TRUE(peerA.generate(root.filePath("homeA"), &error)) << error.toStdString();
    ASSERT_TRUE(peerB.generate(root.filePath("homeB"), &error)) << error.toStdString();

    // A makes the database before anything is shared.
    SyncDevice a(packageA, "DEVICE-A");
    ASSERT_TRUE(a.open());
    ManagedObject *client = a.insert("Client", { { "company", "Acme" } });
    ManagedObject *entry = a.insert("Entry", { { "subject", "Roof" }, { "client", client->toVariant() } });
    a.save();
    ASSERT_TRUE(a.sync());

    ASSERT_TRUE(peerA.start(packageA, peerB, &error)) << error.toStdString();
    ASSERT_TRUE(peerB.start(packageB, peerA, &error)) << error.toStdString();
    ASSERT_TRUE(waitFor([&] {
        return QFile::exists(packageB + "/Devices/DEVICE-A.device") && QFile::exists(packageB + "/Database/DEVICE-A/Ambrel.db");
    })) << "Syncthing did not deliver A's files; see " << root.filePath("homeB/syncthing.log").toStdString();

    // B joins from the package Syncthing delivered.
    SyncDevice b(packageB, "DEVICE-B");
    ASSERT_TRUE(b.open());
    ASSERT_NE(b.object(idOf(entry)), nullptr);
    ASSERT_TRUE(b.sync());

    DecisionRecorder recorder;
    const QString staleDeviceFile = root.filePath("stale.device");
    QFile::copy(packageB + "/Devices/DEVICE-A.device", staleDeviceFile);
    QStringList linesA;
    QStringList linesB;
    QString lastSubjectA;
    for (int round = 0; round < 6; ++round) {
        // Each edits while the other's files are on their way.
        lastSubjectA = QStringLiteral("A round %1").arg(round);
        a.set(idOf(entry), "subject", lastSubjectA);
        linesA.append(idOf(a.insert("LineItem", { { "title", QStringLiteral("A%1").arg(round) },
                                                   { "entry", a.object(idOf(entry))->toVariant() } })));
        a.save();
        if (ManagedObject *bEntry = b.object(idOf(entry))) {
            b.set(idOf(client), "company", QStringLiteral("Acme %1").arg(round));
            linesB.append(idOf(b.insert("LineItem", { { "title", QStringLiteral("B%1").arg(round) },
                                                       { "entry", bEntry->toVariant() } })));
            b.save();
        }
        EXPECT_TRUE(a.sync()) << a.lastError().toString().toStdString();
        // Once, B's side puts an old copy of A's device file in place while A writes a new one: Syncthing
        // meets two versions of one file and leaves a conflict copy beside it.
        if (round == 2) {
            QFile::remove(packageB + "/Devices/DEVICE-A.device");
            QFile::copy(staleDeviceFile, packageB + "/Devices/DEVICE-A.device");
        }
        EXPECT_TRUE(b.sync()) << b.lastError().toString().toStdString();
        waitFor([] { return false; }, 700);
    }

    const bool converged = waitFor([&] {
        if (!a.sync() || !b.sync())
            return false;
        return a.exportContent() == b.exportContent() && b.object(linesA.last()) && a.object(linesB.last());
    });
    EXPECT_TRUE(converged) << "A:\n" << a.exportContent().toStdString() << "\nB:\n" << b.exportContent().toStdString();
    for (const QString &line : linesA + linesB) {
        EXPECT_NE(a.object(line), nullptr) << line.toStdString();
        EXPECT_NE(b.object(line), nullptr) << line.toStdString();
    }
    EXPECT_EQ(b.object(idOf(entry))->valueForKey("subject").toString(), lastSubjectA);
    EXPECT_EQ(a.object(idOf(client))->valueForKey("company").toString(), "Acme 5");
    a.kill();
    b.kill();
    peerA.stop();
    peerB.stop();
}
