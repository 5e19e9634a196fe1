// The advanced settings page: the interface language (the user default "AppleLanguages", used from the
// next start), the folder of this database's automatic backups (parameter "INBackupFolder"), and the
// database's HTTP service: its user name and password (kept with the service's options, readable by
// the owner only), switching it on and off, its address and service name. A service without a password
// starts only after the page has said, on the page, that anyone on the network can then read and change
// every record, and the user has chosen to start it anyway. It also lists the services of the application's
// type that other computers announce. Main thread only.
#pragma once

#include "Workbench/Settings/VQBonjourBrowser.h"
#include "Workbench/View/INWorkbenchDetailViewController.h"

#include <QVariantMap>

#include <memory>

class INHTTPServer;

namespace Ui {
class PreferencesAdvanced;
}

class INPreferenceAdvancedController : public INWorkbenchDetailViewController
{
    Q_OBJECT

public:
    // The interface languages offered, in this order.
    static const QStringList &supportedLanguageCodes();

    INPreferenceAdvancedController(INWorkbench *workbench, const QString &nibName, QObject *parent = nullptr);
    ~INPreferenceAdvancedController() override;

    // --- HTTP service ---------------------------------------------------------------------------------
    bool isHTTPServerRunning() const;
    std::shared_ptr<INHTTPServer> server() const;
    // The credentials the service asks for; kept in its options file (and given to a running service).
    bool usesCredentials() const;
    QString httpUsername() const;
    bool setCredentials(bool use, const QString &username, const QString &password, Error *error = nullptr);
    // Whether the service would answer anyone: no credentials asked for, or none complete.
    bool isOpenService() const;
    // Stops a running service; starts a stopped one, unless it would be open: then the page shows its
    // warning and the choice to start anyway, and false is answered.
    bool toggleHTTPServer();
    // Whether the warning about an open service is showing, waiting for the user's choice.
    bool isAwaitingOpenServiceConsent() const { return m_awaitingConsent; }
    // The user's choice after the warning: starts the open service. False unless the warning was shown.
    bool startWithoutPassword();
    // What the last start or change of the service came to, empty after success.
    const QString &httpMessage() const { return m_httpMessage; }

    // --- Language and backups -------------------------------------------------------------------------
    // The language chosen (a code of supportedLanguageCodes), or empty for the system's.
    QString chosenLanguage() const;
    void setChosenLanguage(const QString &code);
    // The services of the application's type found on the network (browsed while the page shows).
    VQBonjourBrowser &serviceBrowser() { return m_browser; }

    // The backup folder of this database (empty: the application's).
    QString backupFolder() const;
    void setBackupFolder(const QString &path);

protected:
    QWidget *loadView() override;

private:
    bool startServer();
    QString optionsPath() const;
    QVariantMap currentOptions() const;
    void setupLanguagePopUpButton();
    void refreshServerInfoControls();
    void showNetworkServices();

    std::unique_ptr<Ui::PreferencesAdvanced> m_form;
    VQBonjourBrowser m_browser;
    bool m_awaitingConsent = false;
    QString m_httpMessage;
};
