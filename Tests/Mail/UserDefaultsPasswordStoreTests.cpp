/*
 * Tests a password store that keeps mail passwords in the application's INI settings file. Writing
 * a password must leave the file readable and writable by its owner only, whether the file existed
 * with wider permissions or is created by the write. Other settings and other accounts' passwords
 * must survive, and an empty password must clear the entry. The last test compares the wording
 * this store gives the settings page with the wording of a MemoryPasswordStore.
 */
#include "Mail/UserDefaultsPasswordStore.h"

#include "Mail/MailSenderTestSupport.h"
#include "Mail/MailTestSupport.h"
#include "Platform/Foundation/UserDefaults.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace MailTest;

namespace {

// Keeps only the permission bits, so a result compares directly with an octal literal such as
// 0644. It returns 0 when stat fails, for example on a file not made yet, and no expected mode
// equals 0.
mode_t modeOf(const QString &path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return info.st_mode & 0777;
}

// Each call opens a new QSettings on the same INI file, so a later instance reads what an earlier
// one synchronized to disk.
std::unique_ptr<UserDefaults> defaultsAt(const QString &path)
{
    return std::make_unique<UserDefaults>(std::make_unique<QSettings>(path, QSettings::IniFormat));
}

} // namespace

TEST(UserDefaultsPasswordStore, Password_IsKeptInAFileOnlyItsOwnerReads)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config/Ambrel.conf");
    {
        // Settings written before, readable by everyone as files are by default.
        auto defaults = defaultsAt(path);
        defaults->setValue("kept", "INStartUpDocuments");
        ASSERT_TRUE(defaults->synchronize());
        // The permissions are widened to 0644 so the test can see setPassword narrow them.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        ASSERT_EQ(modeOf(path), 0644u);

        UserDefaultsPasswordStore store(*defaults);
        Error error;
        ASSERT_TRUE(store.setPassword("mail.example.com", "jane", "s3cret", &error)) << error.toString().toStdString();
        EXPECT_EQ(modeOf(path), 0600u);
        // The mode is checked again after a second write, which must not widen it.
        ASSERT_TRUE(store.setPassword("mail.example.com", "john", "other", &error));
        EXPECT_EQ(modeOf(path), 0600u);
    }
    auto reread = defaultsAt(path);
    UserDefaultsPasswordStore store(*reread);
    EXPECT_EQ(store.password("mail.example.com", "jane"), "s3cret");
    EXPECT_EQ(store.password("mail.example.com", "john"), "other");
    // A host with no stored password gives an empty string.
    EXPECT_EQ(store.password("smtp.example.com", "jane"), "");
    EXPECT_EQ(reread->stringValue("INStartUpDocuments"), "kept");

    Error error;
    // The stored key joins user and host as user@host under INMailUsePassword. Clearing one
    // account's password must leave the other account on the same host in place.
    ASSERT_TRUE(store.setPassword("mail.example.com", "jane", "", &error));
    EXPECT_EQ(defaultsAt(path)->stringValue("INMailUsePassword/jane@mail.example.com"), "");
    EXPECT_EQ(UserDefaultsPasswordStore(*defaultsAt(path)).password("mail.example.com", "john"), "other");
}

TEST(UserDefaultsPasswordStore, NewSettingsFile_IsMadePrivateBeforeThePasswordIsWritten)
{
    QTemporaryDir dir;
    // The parent folder does not exist yet, so the store itself creates the file, and it must
    // create it with mode 0600.
    const QString path = dir.filePath("fresh/Ambrel.conf");
    auto defaults = defaultsAt(path);
    UserDefaultsPasswordStore store(*defaults);
    Error error;
    ASSERT_TRUE(store.setPassword("mail.example.com", "jane", "s3cret", &error));
    EXPECT_EQ(modeOf(path), 0600u);
    EXPECT_EQ(UserDefaultsPasswordStore(*defaultsAt(path)).password("mail.example.com", "jane"), "s3cret");
}

// A password kept in a plain file is never described as in a keyring: the settings page says it is in a
// file, unencrypted, and names the file; a keyring is described as before.
TEST(UserDefaultsPasswordStore, PlainFile_IsToldWhereThePasswordIsEntered)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("config/Ambrel.conf");
    auto defaults = defaultsAt(path);
    UserDefaultsPasswordStore store(*defaults);
    EXPECT_EQ(store.plainFilePath(), path);
    // Before any password is set, and again after one is set, the description says the password is
    // in an unencrypted file. The tool tip names the file's path.
    EXPECT_EQ(store.keptDescription("mail.example.com", "jane"),
              "No keyring runs: a password is kept unencrypted in a file");
    Error error;
    ASSERT_TRUE(store.setPassword("mail.example.com", "jane", "s3cret", &error)) << error.toString().toStdString();
    EXPECT_EQ(store.keptDescription("mail.example.com", "jane"), "Kept unencrypted in a file: no keyring runs");
    EXPECT_TRUE(store.keptToolTip().contains(path)) << store.keptToolTip().toStdString();

    // A MemoryPasswordStore uses the keyring wording and has an empty tool tip.
    MemoryPasswordStore keyring;
    EXPECT_EQ(keyring.keptDescription("mail.example.com", "jane"), "No password kept");
    ASSERT_TRUE(keyring.setPassword("mail.example.com", "jane", "s3cret", &error));
    EXPECT_EQ(keyring.keptDescription("mail.example.com", "jane"), "Kept in the keyring");
    EXPECT_EQ(keyring.keptToolTip(), "");
}
