/*
 * Backs the advanced settings page. It stores the interface language in the user defaults and the
 * backup folder in the document's parameters. It also manages the HTTP service: its credentials,
 * its start and stop, and the warning shown before an open service starts. The service is taken
 * from INHTTPServerPool for the current context. Its options come from the running server when
 * there is one and from the options file otherwise. m_awaitingConsent links toggleHTTPServer() to
 * startWithoutPassword(), and refreshServerInfoControls() redraws the service controls from that
 * flag, m_httpMessage and the current options. A Bonjour browser runs while the view exists and
 * lists the services other computers announce.
 */
#include "Workbench/Settings/INPreferenceAdvancedController.h"

#include "HTTP/API/INHTTPServer.h"
#include "HTTP/API/INHTTPServerPool.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Storage/Backup/INDBBackupManager.h"
#include "Storage/Document/INDocumentParams.h"
#include "Storage/Document/INPersistentDocument.h"
#include "Storage/Package/INDBLocationCoordinator.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "ViewsAndControls/Sheets/FileDialogs.h"
#include "ViewsAndControls/Sheets/InterfaceServices.h"
#include "Workbench/Application/INApplicationServices.h"
#include "Workbench/Support/INDesktopServices.h"
#include "Workbench/Workbench/INWorkbench.h"

#include "ui_PreferencesAdvanced.h"

#include <QLocale>

namespace {

// This user default holds a list of language codes, of which only the first is read or written
// here.
const QString kAppleLanguages = QStringLiteral("AppleLanguages");
const QString kBackupFolder = QStringLiteral("INBackupFolder");
// The options of the HTTP service that hold its credentials (INHTTPServer::options).
const QString kUseCredentials = QStringLiteral("useCredentials");
const QString kUsername = QStringLiteral("username");
const QString kPassword = QStringLiteral("password");

} // namespace

const QStringList &INPreferenceAdvancedController::supportedLanguageCodes()
{
    static const QStringList codes { QStringLiteral("en"), QStringLiteral("de"), QStringLiteral("fr"),
                                     QStringLiteral("es"), QStringLiteral("nl"), QStringLiteral("hr"),
                                     QStringLiteral("ja"), QStringLiteral("pt") };
    return codes;
}

INPreferenceAdvancedController::INPreferenceAdvancedController(INWorkbench *workbench, const QString &, QObject *parent)
    : INWorkbenchDetailViewController(workbench, parent)
{ }

INPreferenceAdvancedController::~INPreferenceAdvancedController() = default;

// --- HTTP service ------------------------------------------------------------------------------------

std::shared_ptr<INHTTPServer> INPreferenceAdvancedController::server() const
{
    ManagedObjectContext *context = managedObjectContext();
    // The pool keeps one server per context; the result is null without a context or when the pool
    // has none.
    return context ? INHTTPServerPool::shared().serverForManagedObjectContext(*context) : nullptr;
}

bool INPreferenceAdvancedController::isHTTPServerRunning() const
{
    const std::shared_ptr<INHTTPServer> running = server();
    return running && running->isRunning();
}

QString INPreferenceAdvancedController::optionsPath() const
{
    INPersistentDocument *document = workbench() ? workbench()->document() : nullptr;
    INDBLocationCoordinator *location = document ? document->locationCoordinator() : nullptr;
    // The path lies inside the database's package; it is empty without a document or location
    // coordinator.
    return location ? location->pathForResource(INHTTPServer::kOptionsFileName) : QString();
}

QVariantMap INPreferenceAdvancedController::currentOptions() const
{
    // A running server's options are preferred to the file, since they are the ones in effect;
    // without either source the map is empty.
    if (const std::shared_ptr<INHTTPServer> running = server())
        return running->options();
    const QString path = optionsPath();
    return path.isEmpty() ? QVariantMap() : INHTTPServer::readOptions(path);
}

bool INPreferenceAdvancedController::usesCredentials() const
{
    return currentOptions().value(kUseCredentials).toBool();
}

QString INPreferenceAdvancedController::httpUsername() const
{
    return currentOptions().value(kUsername).toString();
}

bool INPreferenceAdvancedController::isOpenService() const
{
    const QVariantMap options = currentOptions();
    // Open when any of the three is missing; for example, useCredentials true with user "a" and an
    // empty password is open.
    return !options.value(kUseCredentials).toBool() || options.value(kUsername).toString().isEmpty()
        || options.value(kPassword).toString().isEmpty();
}

bool INPreferenceAdvancedController::setCredentials(bool use, const QString &username, const QString &password,
                                                    Error *error)
{
    ManagedObjectContext *context = managedObjectContext();
    INPersistentDocument *document = workbench() ? workbench()->document() : nullptr;
    if (!context || !document || !document->locationCoordinator())
        return Error::set(error, Error::kAppDomain, Error::kAppCode,
                          localizedAppString(QStringLiteral("The database is closed.")));
    // Turning credentials off accepts empty fields; whatever is entered is still written with the
    // options.
    if (use && (username.isEmpty() || password.isEmpty()))
        return Error::set(error, Error::kAppDomain, Error::kAppCode,
                          localizedAppString(QStringLiteral("Enter a user name and a password.")));
    // Starting from the current options keeps any other settings in the file.
    QVariantMap options = currentOptions();
    options.insert(kUseCredentials, use);
    options.insert(kUsername, username);
    options.insert(kPassword, password);
    // A stopped service keeps its options in its file all the same: a server object (not started)
    // writes them as a running one would.
    std::shared_ptr<INHTTPServer> target = server();
    if (!target)
        target = INHTTPServer::create(*document->locationCoordinator(), *context);
    target->setOptions(options);
    return target->writeOptions(optionsPath(), error);
}

bool INPreferenceAdvancedController::toggleHTTPServer()
{
    ManagedObjectContext *context = managedObjectContext();
    if (!context)
        return false;
    if (isHTTPServerRunning()) {
        // Stopping also ends any pending warning and clears the last message.
        INHTTPServerPool::shared().stopServerForManagedObjectContext(*context);
        m_awaitingConsent = false;
        m_httpMessage.clear();
        refreshServerInfoControls();
        return true;
    }
    if (isOpenService()) {
        // Nothing starts: the page shows the warning, and startWithoutPassword() is the only way
        // on.
        m_awaitingConsent = true;
        refreshServerInfoControls();
        return false;
    }
    return startServer();
}

bool INPreferenceAdvancedController::startWithoutPassword()
{
    // Refused unless toggleHTTPServer() set up the warning, or if the service is already running.
    if (!m_awaitingConsent || isHTTPServerRunning())
        return false;
    return startServer();
}

bool INPreferenceAdvancedController::startServer()
{
    ManagedObjectContext *context = managedObjectContext();
    INPersistentDocument *document = workbench() ? workbench()->document() : nullptr;
    if (!context || !document || !document->locationCoordinator())
        return false;
    Error error;
    // The pool returns the started server, or null with error filled in.
    const bool started = INHTTPServerPool::shared().startServerForManagedObjectContext(
                             *context, *document->locationCoordinator(), &error)
        != nullptr;
    // The warning ends whether or not the start succeeded; only a failure leaves a message.
    m_awaitingConsent = false;
    m_httpMessage = started ? QString()
                            : localizedAppString(QStringLiteral("The HTTP service could not start: %@"))
                                  .replace(QStringLiteral("%@"), error.localizedDescription());
    refreshServerInfoControls();
    return started;
}

void INPreferenceAdvancedController::refreshServerInfoControls()
{
    if (!m_form)
        return;
    Ui::PreferencesAdvanced &form = *m_form;
    // Only a running server supplies the address and service name below.
    const std::shared_ptr<INHTTPServer> running = isHTTPServerRunning() ? server() : nullptr;
    form.toggleHTTPServerButton->setText(
        localizedAppString(running ? QStringLiteral("Stop the Service") : QStringLiteral("Start the Service")));
    // The warning shows while consent is awaited, and also while an open service is running.
    form.openServiceWarningLabel->setVisible(m_awaitingConsent || (running && isOpenService()));
    form.startWithoutPasswordButton->setVisible(m_awaitingConsent);
    const QString url = running ? running->URL() : QString();
    form.serverURLTextField->setText(url.isEmpty() ? localizedAppString(QStringLiteral("The service is off."))
                                                   : QStringLiteral("<a href='%1'>%1</a>").arg(url.toHtmlEscaped()));
    form.serviceNameTextField->setText(running ? running->serviceName() : QString());
    form.httpMessageLabel->setText(m_httpMessage);
    form.httpMessageLabel->setHidden(m_httpMessage.isEmpty());
    // The credential fields are reset from the stored options, replacing any unsaved text in them.
    const QVariantMap options = currentOptions();
    form.requireCredentialsCheckBox->setChecked(options.value(kUseCredentials).toBool());
    form.httpUserField->setText(options.value(kUsername).toString());
    form.httpPasswordField->setText(options.value(kPassword).toString());
    form.httpUserField->setEnabled(form.requireCredentialsCheckBox->isChecked());
    form.httpPasswordField->setEnabled(form.requireCredentialsCheckBox->isChecked());
}

// --- Language and backups ----------------------------------------------------------------------------

QString INPreferenceAdvancedController::chosenLanguage() const
{
    // Empty when no language is set, which means the system's language.
    return workbench() ? workbench()->userDefaults().value(kAppleLanguages).toStringList().value(0) : QString();
}

void INPreferenceAdvancedController::setChosenLanguage(const QString &code)
{
    if (!workbench())
        return;
    // An empty code removes the default, falling back to the system language; either way the
    // restart note appears.
    if (code.isEmpty())
        workbench()->userDefaults().removeValue(kAppleLanguages);
    else
        workbench()->userDefaults().setValue(QStringList { code }, kAppleLanguages);
    if (m_form)
        m_form->languageRestartTextField->show();
}

QString INPreferenceAdvancedController::backupFolder() const
{
    INPersistentDocument *document = workbench() ? workbench()->document() : nullptr;
    return document && document->params() ? document->params()->valueForKey(kBackupFolder).toString() : QString();
}

void INPreferenceAdvancedController::setBackupFolder(const QString &path)
{
    INPersistentDocument *document = workbench() ? workbench()->document() : nullptr;
    // Without a document the path is not stored, but the field still shows it.
    if (document && document->params())
        document->params()->setValueForKey(path, kBackupFolder);
    if (m_form)
        m_form->backupFolderField->setText(path);
}

void INPreferenceAdvancedController::setupLanguagePopUpButton()
{
    QComboBox *popUp = m_form->languagePopUpButton;
    popUp->clear();
    // The "System" item carries an empty code, which setChosenLanguage() treats as removal.
    popUp->addItem(localizedAppString(QStringLiteral("System")), QString());
    popUp->insertSeparator(popUp->count());
    const QString current = chosenLanguage();
    for (const QString &code : supportedLanguageCodes()) {
        const QLocale locale(code);
        QString name = locale.nativeLanguageName();
        if (!name.isEmpty())
            name[0] = name.at(0).toUpper();
        popUp->addItem(name, code);
    }
    // An unknown stored code makes findData return -1, which qMax turns into 0, the System item.
    popUp->setCurrentIndex(current.isEmpty() ? 0 : qMax(0, popUp->findData(current)));
}

QWidget *INPreferenceAdvancedController::loadView()
{
    auto *view = new QWidget;
    // m_form exists from here on; the refresh methods return early until it does.
    m_form = std::make_unique<Ui::PreferencesAdvanced>();
    m_form->setupUi(view);
    InterfaceLocalizer().localize(view);
    Ui::PreferencesAdvanced &form = *m_form;
    setupLanguagePopUpButton();
    form.languageRestartTextField->hide();
    connect(form.languagePopUpButton, &QComboBox::activated, this,
            [this](int index) { setChosenLanguage(m_form->languagePopUpButton->itemData(index).toString()); });

    form.backupFolderField->setText(backupFolder());
    connect(form.changeBackupFolderButton, &QPushButton::clicked, this, [this] {
        // Without file dialogs the button does nothing.
        FileDialogs *dialogs
            = workbench() && workbench()->services().interface ? workbench()->services().interface->fileDialogs
                                                               : nullptr;
        if (!dialogs)
            return;
        FilePanelOptions options;
        options.prompt = localizedAppString(QStringLiteral("Set Auto-Backup Folder"));
        options.canChooseDirectories = true;
        options.directory = backupFolder();
        dialogs->runOpenPanel(this->view()->window(), options, [this](int code, const QList<QUrl> &urls) {
            // Only result code 1 with at least one URL changes the folder, and it takes the first
            // URL.
            if (code == 1 && !urls.isEmpty())
                setBackupFolder(urls.first().toLocalFile());
        });
    });
    connect(form.revealBackupFolderButton, &QPushButton::clicked, this, [this] {
        QString folder = backupFolder();
        // With no folder of its own, the backup manager's default path is revealed instead.
        if (folder.isEmpty() && workbench() && workbench()->services().backupManager)
            folder = workbench()->services().backupManager->defaultBackupPath();
        if (!folder.isEmpty() && workbench() && workbench()->services().desktop)
            workbench()->services().desktop->openUrl(QUrl::fromLocalFile(folder));
    });

    // Writes the form's credentials and shows setCredentials' error, or clears the message after
    // success, then keeps the fields' enabled state in step with the check box.
    auto applyCredentials = [this] {
        Error error;
        if (setCredentials(m_form->requireCredentialsCheckBox->isChecked(), m_form->httpUserField->text(),
                           m_form->httpPasswordField->text(), &error))
            m_httpMessage.clear();
        else
            m_httpMessage = error.localizedDescription();
        m_form->httpMessageLabel->setText(m_httpMessage);
        m_form->httpMessageLabel->setHidden(m_httpMessage.isEmpty());
        m_form->httpUserField->setEnabled(m_form->requireCredentialsCheckBox->isChecked());
        m_form->httpPasswordField->setEnabled(m_form->requireCredentialsCheckBox->isChecked());
    };
    connect(form.requireCredentialsCheckBox, &QCheckBox::toggled, this, [this, applyCredentials](bool on) {
        // Asking for credentials is applied once both are entered; turning it off at once.
        if (!on || (!m_form->httpUserField->text().isEmpty() && !m_form->httpPasswordField->text().isEmpty()))
            applyCredentials();
        m_form->httpUserField->setEnabled(on);
        m_form->httpPasswordField->setEnabled(on);
    });
    // Editing either field applies the credentials; while the box is checked and a field is empty,
    // the refusal text shows.
    connect(form.httpUserField, &QLineEdit::editingFinished, this, applyCredentials);
    connect(form.httpPasswordField, &QLineEdit::editingFinished, this, applyCredentials);
    connect(form.toggleHTTPServerButton, &QPushButton::clicked, this, [this] { toggleHTTPServer(); });
    connect(form.startWithoutPasswordButton, &QPushButton::clicked, this, [this] { startWithoutPassword(); });
    connect(&m_browser, &VQBonjourBrowser::servicesDidChange, this,
            &INPreferenceAdvancedController::showNetworkServices);
    // Browsing starts with the view; the list shows now and again on each change the browser
    // reports.
    m_browser.start();
    showNetworkServices();
    refreshServerInfoControls();
    return view;
}

void INPreferenceAdvancedController::showNetworkServices()
{
    if (!m_form)
        return;
    QStringList names;
    for (const VQBonjourBrowser::Service &service : m_browser.services())
        names.append(service.name);
    // Names are joined with ", "; an empty list shows a note instead.
    m_form->networkServicesField->setText(names.isEmpty()
                                              ? localizedAppString(QStringLiteral("No other services found."))
                                              : names.join(QStringLiteral(", ")));
}
