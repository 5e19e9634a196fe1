#include "Workbench/Settings/SettingsTestFixture.h"

#include "HTTP/API/INHTTPServer.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Workbench/Settings/INPreferenceAdvancedController.h"
#include "Workbench/Workbench/INWorkbench.h"

#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <QTest>

namespace {

using namespace SettingsTest;

class INPreferenceAdvancedControllerTest : public SettingsFixture
{
protected:
    // The HTTP status curl got for the path of the page's running service, with the options given;
    // "000" when it could not connect. The service answers on this thread, so the event loop runs.
    QString curl(INPreferenceAdvancedController *page, const QString &path, const QStringList &options = {})
    {
        const auto server = page->server();
        const int port = server ? server->listeningPort() : m_lastPort;
        if (server)
            m_lastPort = port;
        QProcess process;
        process.start(QStringLiteral("curl"),
                      options
                          + QStringList { QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                          QStringLiteral("-w"), QStringLiteral("%{http_code}"),
                                          QStringLiteral("--max-time"), QStringLiteral("10"),
                                          QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path) });
        EXPECT_TRUE(QTest::qWaitFor([&process] { return process.state() == QProcess::NotRunning; }, 15000))
            << "curl did not end";
        return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
    }

    int m_lastPort = 0;
};

// Switching the service on without a password first shows the warning on the page; only the choice to
// start anyway starts it. curl then reads the database; stopped, nothing answers; with credentials the
// service starts at once and asks for them.
TEST_F(INPreferenceAdvancedControllerTest, HTTPService_StartsOpenOnlyAfterTheWarning)
{
    if (QStandardPaths::findExecutable(QStringLiteral("curl")).isEmpty())
        GTEST_SKIP() << "curl is not installed (tools/debian-packages.txt)";
    auto *page = showPage<INPreferenceAdvancedController>("Advanced");
    ASSERT_NE(page, nullptr);
    auto *warning = page->view()->findChild<QLabel *>(QStringLiteral("openServiceWarningLabel"));
    auto *startAnyway = page->view()->findChild<QPushButton *>(QStringLiteral("startWithoutPasswordButton"));
    ASSERT_NE(warning, nullptr);
    EXPECT_TRUE(warning->isHidden());

    EXPECT_TRUE(page->isOpenService());
    EXPECT_FALSE(page->toggleHTTPServer());
    EXPECT_FALSE(page->isHTTPServerRunning());
    EXPECT_TRUE(page->isAwaitingOpenServiceConsent());
    EXPECT_FALSE(warning->isHidden());
    EXPECT_TRUE(warning->text().contains(QStringLiteral("anyone on your network can read and change every record")));
    EXPECT_FALSE(startAnyway->isHidden());
    screenshot("settings-advanced-warning");

    ASSERT_TRUE(page->startWithoutPassword()) << page->httpMessage().toStdString();
    ASSERT_TRUE(page->isHTTPServerRunning());
    EXPECT_EQ(curl(page, QStringLiteral("/info.json")), QStringLiteral("200"));
    EXPECT_FALSE(page->view()->findChild<QLabel *>(QStringLiteral("serverURLTextField"))->text().isEmpty());

    ASSERT_TRUE(page->toggleHTTPServer());
    EXPECT_FALSE(page->isHTTPServerRunning());
    EXPECT_EQ(curl(page, QStringLiteral("/info.json")), QStringLiteral("000"));
    EXPECT_FALSE(page->startWithoutPassword());

    Error error;
    EXPECT_FALSE(page->setCredentials(true, QStringLiteral("jane"), QString(), &error));
    ASSERT_TRUE(page->setCredentials(true, QStringLiteral("jane"), QStringLiteral("h4rbour"), &error))
        << error.toString().toStdString();
    EXPECT_FALSE(page->isOpenService());
    ASSERT_TRUE(page->toggleHTTPServer());
    ASSERT_TRUE(page->isHTTPServerRunning());
    EXPECT_TRUE(warning->isHidden());
    EXPECT_EQ(curl(page, QStringLiteral("/info.json")), QStringLiteral("401"));
    EXPECT_EQ(curl(page, QStringLiteral("/info.json"),
                   { QStringLiteral("--digest"), QStringLiteral("-u"), QStringLiteral("jane:h4rbour") }),
              QStringLiteral("200"));
    screenshot("settings-advanced");
    page->toggleHTTPServer();
    EXPECT_FALSE(page->isHTTPServerRunning());
}

// The language goes to "AppleLanguages" as a one-element list; the system's removes it; the restart
// note shows either way.
TEST_F(INPreferenceAdvancedControllerTest, Language_IsKeptForTheNextStart)
{
    auto *page = showPage<INPreferenceAdvancedController>("Advanced");
    ASSERT_NE(page, nullptr);
    auto *note = page->view()->findChild<QLabel *>(QStringLiteral("languageRestartTextField"));
    EXPECT_TRUE(note->isHidden());
    page->setChosenLanguage(QStringLiteral("de"));
    EXPECT_EQ(m_workbench->userDefaults().value(QStringLiteral("AppleLanguages")).toStringList(),
              QStringList { QStringLiteral("de") });
    EXPECT_FALSE(note->isHidden());
    page->setChosenLanguage(QString());
    EXPECT_FALSE(m_workbench->userDefaults().value(QStringLiteral("AppleLanguages")).isValid());
    page->setBackupFolder(QStringLiteral("/srv/backups"));
    EXPECT_EQ(page->backupFolder(), QStringLiteral("/srv/backups"));
}

} // namespace
