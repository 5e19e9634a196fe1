#include "Mail/SecretServicePasswordStore.h"

#include "Mail/MailTestSupport.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace MailTest;

namespace {

// A session bus of the test's own with the desktop's keyring on it, its keyrings in a temporary home.
class PrivateKeyring
{
public:
    PrivateKeyring()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), m_home.path());
        environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path());
        m_bus.setProcessEnvironment(environment);
        m_bus.start(QStringLiteral("dbus-daemon"),
                    { QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1") });
        if (!m_bus.waitForStarted(5000) || !m_bus.waitForReadyRead(5000))
            return;
        m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        m_keyring.setProcessEnvironment(environment);
        m_keyring.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_keyring.start(
            QStringLiteral("gnome-keyring-daemon"),
            { QStringLiteral("--unlock"), QStringLiteral("--components=secrets"), QStringLiteral("--foreground") });
        if (!m_keyring.waitForStarted(5000))
            m_address.clear();
        m_keyring.write("test keyring password");
        m_keyring.closeWriteChannel();
    }

    ~PrivateKeyring()
    {
        for (QProcess *process : { &m_keyring, &m_bus }) {
            process->terminate();
            if (!process->waitForFinished(3000))
                process->kill();
            process->waitForFinished(1000);
        }
    }

    const QString &address() const { return m_address; }

    // Whether our keyring serves the secrets with its login collection unlocked. Asked without
    // touching the service first: a call to it before it runs would have the bus start another one.
    bool isReady()
    {
        const QString owned
            = gdbus({ QStringLiteral("--dest"), QStringLiteral("org.freedesktop.DBus"), QStringLiteral("--object-path"),
                      QStringLiteral("/org/freedesktop/DBus"), QStringLiteral("--method"),
                      QStringLiteral("org.freedesktop.DBus.NameHasOwner"), QStringLiteral("org.freedesktop.secrets") });
        if (!owned.contains(QLatin1String("true")))
            return false;
        return gdbus({ QStringLiteral("--dest"), QStringLiteral("org.freedesktop.secrets"),
                       QStringLiteral("--object-path"), QStringLiteral("/org/freedesktop/secrets"),
                       QStringLiteral("--method"), QStringLiteral("org.freedesktop.DBus.Properties.Get"),
                       QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Collections") })
            .contains(QLatin1String("collection/login"));
    }

private:
    QString gdbus(const QStringList &arguments)
    {
        QProcess call;
        call.setProcessEnvironment(m_keyring.processEnvironment());
        call.start(QStringLiteral("gdbus"),
                   QStringList { QStringLiteral("call"), QStringLiteral("--session") } + arguments);
        call.waitForFinished(5000);
        return QString::fromUtf8(call.readAllStandardOutput());
    }

    QTemporaryDir m_home;
    QProcess m_bus;
    QProcess m_keyring;
    QString m_address;
};

} // namespace

// One test: the process's connection to the session bus is made once and kept.
TEST(SecretServicePasswordStore, Passwords_AreKeptInTheDesktopsKeyring)
{
    for (const char *program : { "gnome-keyring-daemon", "dbus-daemon", "gdbus" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            GTEST_SKIP() << program << " is not installed (tools/debian-packages.txt)";
    }
    const QByteArray previous = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    QTemporaryDir empty;
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(empty.path()));
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_FALSE(SecretServicePasswordStore::isAvailable()); // no bus, no asking

    PrivateKeyring keyring;
    ASSERT_FALSE(keyring.address().isEmpty());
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
    EXPECT_EQ(store.password("smtp.example.com", "jane"), "");
    ASSERT_TRUE(store.setPassword("mail.example.com", "jane", "changed", &error));
    EXPECT_EQ(store.password("mail.example.com", "jane"), "changed");
    ASSERT_TRUE(store.setPassword("mail.example.com", "jane", "", &error));
    EXPECT_EQ(store.password("mail.example.com", "jane"), "");
    EXPECT_EQ(store.password("mail.example.com", "john"), "other");

    if (previous.isNull())
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    else
        qputenv("DBUS_SESSION_BUS_ADDRESS", previous);
    qputenv("XDG_RUNTIME_DIR", runtime);
}
