/*
 * Tests the per-device lock on a package, both across processes and within one process. One test
 * starts this same test binary again as a helper that takes the lock for DEVICE-A, prints LOCKED
 * and waits on stdin. The main test then expects its own attempt to be refused with a message
 * naming the package and the holder's process id. It also expects another device's lock to succeed
 * and the lock to be free again once the helper is killed. The last test checks that within one
 * process a second lock fails until the first is released.
 */
#include "Storage/Package/INDBDeviceLock.h"
#include "Storage/Package/INDBLocationCoordinator.h"
#include "Storage/StorageTestSupport.h"

#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <iostream>

namespace {

const char *kLockHelperPackageVariable = "AMBREL_TEST_LOCK_PACKAGE";
const QString kLockDevice = QStringLiteral("DEVICE-A");
constexpr int kLockHelperTimeoutMilliseconds = 60000;

} // namespace

// The second process of the test below: holds the lock until it is killed.
TEST(INDBDeviceLockHelper, HoldsTheLockUntilKilled)
{
    // The package path comes from the environment that the parent test sets; without it, as in an
    // ordinary run, the test skips.
    const QString package = qEnvironmentVariable(kLockHelperPackageVariable);
    if (package.isEmpty())
        GTEST_SKIP() << "runs only as the second process of INDBDeviceLock tests";
    const INDBLocationCoordinator location(package, kLockDevice);
    Error error;
    const std::unique_ptr<INDBDeviceLock> lock = location.lockDevice(&error);
    ASSERT_TRUE(lock) << error.toString().toStdString();
    // The parent waits for this line before trying the lock, so its attempt comes only once the
    // lock is held.
    std::cout << "LOCKED" << std::endl;
    std::string line;
    std::getline(std::cin, line); // waits until the test ends this process
}

TEST(INDBDeviceLock, SecondProcess_IsRefusedUntilTheHolderIsGone)
{
    QTemporaryDir dir;
    const QString package = dir.filePath("Shop.ambreldb3");
    QProcess holder;
    QByteArray output;
    ASSERT_TRUE(StorageTest::startHelperProcess(holder, "INDBDeviceLockHelper.HoldsTheLockUntilKilled",
                                                { { kLockHelperPackageVariable, package } }, "LOCKED", &output))
        << output.toStdString();

    const INDBLocationCoordinator location(package, kLockDevice);
    Error error;
    EXPECT_FALSE(location.lockDevice(&error));
    EXPECT_TRUE(error.localizedDescription().contains("“Shop” is already open in another"))
        << error.localizedDescription().toStdString();
    EXPECT_TRUE(error.localizedDescription().contains(QString::number(holder.processId())))
        << error.localizedDescription().toStdString();
    // Another device may open the same package meanwhile.
    EXPECT_TRUE(INDBLocationCoordinator(package, "DEVICE-B").lockDevice());

    // A holder that dies without cleaning up leaves no stale lock.
    holder.kill();
    ASSERT_TRUE(holder.waitForFinished(kLockHelperTimeoutMilliseconds));
    EXPECT_TRUE(location.lockDevice(&error)) << error.toString().toStdString();
}

TEST(INDBDeviceLock, SecondOpenInTheSameProcess_IsRefusedAndReleasedWithTheHolder)
{
    QTemporaryDir dir;
    const INDBLocationCoordinator location(dir.filePath("Shop.ambreldb3"), kLockDevice);
    std::unique_ptr<INDBDeviceLock> first = location.lockDevice();
    ASSERT_TRUE(first);
    EXPECT_FALSE(location.lockDevice());
    // Destroying the lock object releases the lock, so the next attempt succeeds.
    first.reset();
    EXPECT_TRUE(location.lockDevice());
}
