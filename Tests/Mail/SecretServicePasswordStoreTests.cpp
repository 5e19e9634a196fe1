/*
 * Runs SecretServicePasswordStore against a private keyring reached over its own session bus,
 * started by PrivateKeyring. It first hides any real session bus to check that isAvailable reports
 * false, then points the bus address at the keyring and stores, reads, overwrites and clears
 * passwords keyed by host and user. The environment variables it changes are put back at the end.
 */
#include "Mail/SecretServicePasswordStore.h"

#include "Mail/MailTestSupport.h"

#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace MailTest;

// One test: the process's connection to the session bus is made once and kept.
TEST(SecretServicePasswordStore, Passwords_AreKeptInTheDesktopsKeyring)
{
    // The private keyring needs these programs; without them the test is skipped rather than
    // failed.
    for (const char *program : { "gnome-keyring-daemon", "dbus-daemon", "gdbus" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            GTEST_SKIP() << program << " is not installed (tools/debian-packages.txt)";
    }
    const QByteArray previous = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir empty;
    // An empty runtime directory and no bus address leave nothing to connect to, so isAvailable
    // must answer without starting a bus.
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(empty.path()));
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_FALSE(SecretServicePasswordStore::isAvailable()); // no bus, no asking

    PrivateKeyring keyring;
    ASSERT_FALSE(keyring.address().isEmpty());
    // The keyring must be ready before the store uses the bus address.
    ASSERT_TRUE(waitFor([&keyring] { return keyring.isReady(); }, 10000));
    qputenv("DBUS_SESSION_BUS_ADDRESS", keyring.address().toUtf8());
    EXPECT_TRUE(SecretServicePasswordStore::isAvailable());

    SecretServicePasswordStore store;
    Error error;
    EXPECT_EQ(store.password("mail.example.com", "jane"), "");
    ASSERT_TRUE(store.setPassword("mail.example.com", "jane", QString::fromUtf8("s3cret; p\xc3\xa4ss"), &error))
        << error.toString().toStdString();
    ASSERT_TRUE(store.setPassword("mail.example.com", "john", "other", &error));
    EXPECT_EQ(store.password("mail.example.com", "jane"), QString::fromUtf8("s3cret; p\xc3\xa4ss"));
    // Passwords are keyed by host and user, so the same user on another host has none.
    EXPECT_EQ(store.password("smtp.example.com", "jane"), "");
    ASSERT_TRUE(store.setPassword("mail.example.com", "jane", "changed", &error));
    EXPECT_EQ(store.password("mail.example.com", "jane"), "changed");
    // Setting an empty password makes reading give an empty string, while the other user's
    // password on the same host stays.
    ASSERT_TRUE(store.setPassword("mail.example.com", "jane", "", &error));
    EXPECT_EQ(store.password("mail.example.com", "jane"), "");
    EXPECT_EQ(store.password("mail.example.com", "john"), "other");

    if (previous.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", previous);
    qputenv("XDG_RUNTIME_DIR", runtime);
}
