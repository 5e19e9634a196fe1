#include "Workbench/Settings/SettingsTestFixture.h"

#include "Mail/INMailSettings.h"
#include "Mail/SecretServicePasswordStore.h"
#include "Mail/MailSenderTestSupport.h"
#include "Mail/MailTestSupport.h"
#include "Model/Parameters/INProxyParams.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Workbench/Settings/INPreferenceEmailViewController.h"

#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

using namespace SettingsTest;

// An environment variable put back as it was when the test ends, however it ends.
struct KeptVariable
{
    explicit KeptVariable(const char *name)
        : name(name)
        , value(qgetenv(name))
    { }
    ~KeptVariable()
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    const char *name;
    QByteArray value;
};

// Types text key by key as a keyboard does; QTest::keyClicks knows ASCII only, the password is wider.
void typeText(QWidget *widget, const QString &text)
{
    for (const QChar character : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(character.toUpper().unicode()), QString(character),
                            Qt::NoModifier);
}

class INPreferenceEmailViewControllerTest : public SettingsFixture
{
protected:
    // The page, given its password store before it shows (so the application's is never asked).
    INPreferenceEmailViewController *emailPage(INMailPasswordStore *store)
    {
        auto *page = dynamic_cast<INPreferenceEmailViewController *>(
            m_pane->controllerForSettingWithIdentifier(QStringLiteral("Email")));
        if (!page)
            return nullptr;
        page->setPasswordStore(store);
        return showPage<INPreferenceEmailViewController>("Email");
    }
    // A store that outlives the page, for it to hold once the test's own store goes.
    static MailTest::MemoryPasswordStore &spareStore()
    {
        static MailTest::MemoryPasswordStore store;
        return store;
    }
    // Hands the page the spare store when it goes, before the test's own store does.
    using StoreRelease = std::unique_ptr<INPreferenceEmailViewController, void (*)(INPreferenceEmailViewController *)>;
    static StoreRelease releaseStoreAtEnd(INPreferenceEmailViewController *page)
    {
        return StoreRelease(page, [](INPreferenceEmailViewController *held) { held->setPasswordStore(&spareStore()); });
    }
    // The page (with the store) sending through the loopback server: its test authority trusted, short
    // time-outs, the built-in sender with authentication and STARTTLS, as the office's sender; the
    // password is the test's business.
    INPreferenceEmailViewController *pageSendingThrough(const MailTest::SMTPTestServer &server, INMailPasswordStore *store)
    {
        INPreferenceEmailViewController *page = emailPage(store);
        if (!page)
            return nullptr;
        page->setMessageConfigurator([](SMTPMessage &message) {
            message.sslConfiguration = MailTest::trustingTestAuthority();
            message.connectTimeout = 5;
            message.replyTimeoutMilliseconds = 5000;
            message.acceptanceTimeoutMilliseconds = 5000;
        });
        page->setUsesBuiltInSender(true);
        INProxyParams params(&context());
        params.setValueForKey(QStringLiteral("localhost"), INMailSettings::kHostKey);
        params.setValueForKey(int(server.port()), INMailSettings::kPortKey);
        params.setValueForKey(true, INMailSettings::kUseAuthKey);
        params.setValueForKey(MailTest::SMTPTestServer::kUser, INMailSettings::kUsernameKey);
        params.setValueForKey(QStringLiteral("Harbour Lane Studio"), INMailSettings::kFromNameKey);
        params.setValueForKey(QStringLiteral("office@harbour.example"), INMailSettings::kFromEmailKey);
        page->setSecurity(INPreferenceEmailViewController::Security::StartTLS);
        return page;
    }
};

// The password typed on the page goes to the desktop's keyring (a Secret Service on a private session
// bus), never into the database; the test message reads it back from there and the server accepts it.
// The only test of this process that reaches a session bus: GLib keeps its first connection for good.
TEST_F(INPreferenceEmailViewControllerTest, TestMessage_ReadsThePasswordFromTheDesktopsKeyring)
{
    for (const char *program : { "gnome-keyring-daemon", "dbus-daemon", "gdbus" }) {
        if (QStandardPaths::findExecutable(QString::fromLatin1(program)).isEmpty())
            GTEST_SKIP() << program << " is not installed (tools/debian-packages.txt)";
    }
    const KeptVariable bus("DBUS_SESSION_BUS_ADDRESS");
    const KeptVariable runtimeFolder("XDG_RUNTIME_DIR");
    QTemporaryDir runtime;
    MailTest::PrivateKeyring keyring;
    ASSERT_FALSE(keyring.address().isEmpty());
    ASSERT_TRUE(MailTest::waitFor([&keyring] { return keyring.isReady(); }, 10000));
    qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime.path()));
    qputenv("DBUS_SESSION_BUS_ADDRESS", keyring.address().toUtf8());
    ASSERT_TRUE(SecretServicePasswordStore::isAvailable());
    MailTest::keepProcessWhenSessionBusStops();
    SecretServicePasswordStore keyringStore;

    MailTest::SMTPTestServer server({ .startTLS = true, .auth = true });
    ASSERT_TRUE(server.isRunning());
    auto *page = pageSendingThrough(server, &keyringStore);
    ASSERT_NE(page, nullptr);
    const StoreRelease release = releaseStoreAtEnd(page);
    INProxyParams params(&context());

    // Typed into the field and confirmed, as a user does.
    auto *passwordField = page->view()->findChild<QLineEdit *>(QStringLiteral("passwordField"));
    ASSERT_NE(passwordField, nullptr);
    EXPECT_EQ(passwordField->placeholderText(), "No password kept");
    typeText(passwordField, MailTest::SMTPTestServer::kPassword);
    QTest::keyClick(passwordField, Qt::Key_Return);
    EXPECT_TRUE(passwordField->text().isEmpty());
    EXPECT_EQ(passwordField->placeholderText(), "Kept in the keyring");
    EXPECT_EQ(SecretServicePasswordStore().password(QStringLiteral("localhost"), MailTest::SMTPTestServer::kUser),
              MailTest::SMTPTestServer::kPassword);
    EXPECT_FALSE(params.valueForKey(INMailSettings::kPasswordKey).isValid());

    ASSERT_TRUE(page->sendTestMessage()) << page->testMessage().result().toStdString();
    ASSERT_TRUE(MailTest::waitFor([page] { return !page->testMessage().isSending(); }, 20000));
    EXPECT_TRUE(page->testMessage().succeeded()) << page->testMessage().result().toStdString();
    EXPECT_EQ(server.received().size(), 1);
}

// The page's settings reach a real SMTP server on loopback with the password read back from the
// password store; the page shows the server's own answer, acceptance or refusal.
TEST_F(INPreferenceEmailViewControllerTest, TestMessage_ReportsTheServersAnswer)
{
    MailTest::MemoryPasswordStore keyringStore;

    MailTest::SMTPTestServer server({ .startTLS = true, .auth = true });
    ASSERT_TRUE(server.isRunning());
    auto *page = pageSendingThrough(server, &keyringStore);
    ASSERT_NE(page, nullptr);
    // The page outlives the keyring's store.
    const StoreRelease release = releaseStoreAtEnd(page);
    EXPECT_TRUE(page->view()->findChild<QRadioButton *>(QStringLiteral("builtInRadio"))->isChecked());
    INProxyParams params(&context());
    EXPECT_EQ(page->security(), INPreferenceEmailViewController::Security::StartTLS);
    EXPECT_EQ(params.valueForKey(INMailSettings::kPortKey).toInt(), int(server.port()));

    // A wrong password: the server's refusal in its own words.
    Error error;
    ASSERT_TRUE(page->setPassword(QStringLiteral("wrong"), &error)) << error.toString().toStdString();
    ASSERT_TRUE(page->sendTestMessage());
    ASSERT_TRUE(MailTest::waitFor([page] { return !page->testMessage().isSending(); }, 20000));
    EXPECT_FALSE(page->testMessage().succeeded());
    EXPECT_TRUE(page->testMessage().result().contains(QStringLiteral("535")))
        << page->testMessage().result().toStdString();

    ASSERT_TRUE(page->setPassword(MailTest::SMTPTestServer::kPassword, &error));
    EXPECT_EQ(keyringStore.password(QStringLiteral("localhost"), MailTest::SMTPTestServer::kUser),
              MailTest::SMTPTestServer::kPassword);
    EXPECT_FALSE(params.valueForKey(INMailSettings::kPasswordKey).isValid());
    auto *passwordField = page->view()->findChild<QLineEdit *>(QStringLiteral("passwordField"));
    EXPECT_TRUE(passwordField->text().isEmpty());
    EXPECT_EQ(passwordField->placeholderText(), "Kept in the keyring");
    ASSERT_TRUE(page->sendTestMessage());
    ASSERT_TRUE(MailTest::waitFor([page] { return !page->testMessage().isSending(); }, 20000));
    EXPECT_TRUE(page->testMessage().succeeded()) << page->testMessage().result().toStdString();
    EXPECT_TRUE(page->testMessage().result().contains(QStringLiteral("250")))
        << page->testMessage().result().toStdString();
    EXPECT_EQ(page->view()->findChild<QLabel *>(QStringLiteral("testResultLabel"))->text(),
              page->testMessage().result());
    const auto received = server.received();
    ASSERT_EQ(received.size(), 1);
    EXPECT_EQ(received[0].envelope.value(QStringLiteral("rcpt_tos")).toArray().first().toString(),
              QStringLiteral("office@harbour.example"));

    // TLS from the first byte is port 465; back to STARTTLS is 587.
    page->setSecurity(INPreferenceEmailViewController::Security::TLS);
    EXPECT_EQ(params.valueForKey(INMailSettings::kPortKey).toInt(), 465);
    page->setSecurity(INPreferenceEmailViewController::Security::StartTLS);
    EXPECT_EQ(params.valueForKey(INMailSettings::kPortKey).toInt(), 587);
    page->setSecurity(INPreferenceEmailViewController::Security::None);
    EXPECT_FALSE(params.valueForKey(INMailSettings::kUseTLSKey).toBool());
    screenshot("settings-email");
}

// Incomplete settings are said on the page, and nothing is sent.
TEST_F(INPreferenceEmailViewControllerTest, TestMessage_IncompleteSettingsAreNamed)
{
    auto *page = emailPage(&spareStore());
    ASSERT_NE(page, nullptr);
    EXPECT_FALSE(page->sendTestMessage());
    EXPECT_TRUE(page->testMessage().result().contains(QStringLiteral("incomplete")));
    page->setPasswordStore(&spareStore());
}

} // namespace
