// The settings page of e-mail: which sender the database uses ("INMailUseAmbrel": the built-in SMTP
// client with its compose sheet, or the desktop's mail program), the SMTP server, port, security
// (STARTTLS, TLS from the first byte, none), user, the sender's name and address, and each document
// type's subject and text. The password goes to the password store (the desktop's keyring), never
// into the database. "Send Test Message" sends through the settings and shows the server's answer.
// Main thread only.
#pragma once

#include "Workbench/View/INObjectPopUpFiller.h"
#include "Workbench/View/INWorkbenchDetailViewController.h"

#include "Workbench/Settings/INMailTestMessage.h"

#include <QPointer>

#include <memory>

class INMailPasswordStore;
class INProxyParams;
class MOEntryType;

namespace Ui {
class PreferencesEmail;
}

class INPreferenceEmailViewController : public INWorkbenchDetailViewController
{
    Q_OBJECT

public:
    enum class Security { StartTLS, TLS, None };

    INPreferenceEmailViewController(INWorkbench *workbench, const QString &nibName, QObject *parent = nullptr);
    ~INPreferenceEmailViewController() override;

    UndoManager *undoManager() const override;

    bool usesBuiltInSender() const;
    void setUsesBuiltInSender(bool builtIn);
    // Off: no TLS. TLS: port 465, secure from the first byte. STARTTLS: secured after the greeting (a
    // port of 465 becomes 587).
    Security security() const;
    void setSecurity(Security security);

    // The store of the password (the application's own unless a test set one).
    INMailPasswordStore &passwordStore() const;
    void setPasswordStore(INMailPasswordStore *store);
    // The password kept for the server and user now entered; empty when none is.
    QString password() const;
    // Keeps the password for the server and user now entered; false with *error when the store refuses.
    bool setPassword(const QString &password, Error *error = nullptr);

    // Sends the test message; its result shows on the page (and in testMessage().result()).
    bool sendTestMessage();
    const INMailTestMessage &testMessage() const { return m_testMessage; }
    void setMessageConfigurator(INMailTestMessage::MessageConfigurator configure)
    {
        m_configure = std::move(configure);
    }

    // The document type whose templates show, and choosing another.
    MOEntryType *templateEntryType() const { return m_templateType; }
    void setTemplateEntryType(MOEntryType *type);

protected:
    QWidget *loadView() override;

private:
    void refreshControls();
    void refreshPassword();
    void showTestResult(const QString &result);

    std::unique_ptr<INProxyParams> m_params;
    INMailPasswordStore *m_passwords = nullptr; // null: the application's, chosen on first use
    INMailTestMessage m_testMessage;
    INMailTestMessage::MessageConfigurator m_configure;
    MOEntryType *m_templateType = nullptr;
    std::unique_ptr<Ui::PreferencesEmail> m_form;
    INObjectPopUpFiller m_popUps;
};
