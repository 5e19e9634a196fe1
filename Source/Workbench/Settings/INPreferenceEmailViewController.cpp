/*
 * Runs the e-mail settings page: the server fields read and write mail parameters through an
 * INProxyParams over the managed object context, while the password goes to a password store keyed
 * by host and user name. The subject and body token fields bind to the chosen document type's
 * "emailSubject" and "emailBody". loadView builds and binds the form, then applies the template
 * type, control states and password placeholder. Before the view loads, every refresher returns at
 * once and the setters only store their state. A test message sends through the document's
 * parameters, and its outcome comes back through showTestResult.
 */
#include "Workbench/Settings/INPreferenceEmailViewController.h"

#include "Mail/INMailPasswordStore.h"
#include "Mail/INMailSettings.h"
#include "Mail/SMTP/SMTPMessage.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Parameters/INProxyParams.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/KeyValue/KeyValueCoding.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Storage/Document/INPersistentDocument.h"
#include "ViewsAndControls/Bindings/Binder.h"
#include "ViewsAndControls/Localization/InterfaceLocalizer.h"
#include "ViewsAndControls/Tokens/VQTokenField.h"
#include "Workbench/Settings/INPreferenceTokenMenu.h"
#include "Workbench/Workbench/INWorkbench.h"

#include "ui_PreferencesEmail.h"

namespace {

// The port set when STARTTLS is chosen while the port is the implicit-TLS one; any other port is
// left as the user entered it.
constexpr int kStartTLSPort = 587;

} // namespace

INPreferenceEmailViewController::INPreferenceEmailViewController(INWorkbench *workbench, const QString &,
                                                                 QObject *parent)
    : INWorkbenchDetailViewController(workbench, parent)
    , m_params(std::make_unique<INProxyParams>(managedObjectContext()))
{
    connect(&m_testMessage, &INMailTestMessage::finished, this,
            [this](bool, const QString &result) { showTestResult(result); });
    // Without a context there is no template type, and the subject and body fields stay disabled.
    if (ManagedObjectContext *context = managedObjectContext()) {
        const QList<ManagedObject *> types = context->executeFetchRequest(FetchRequest(
            QString::fromLatin1(MOEntryType::kEntityName), {},
            { SortDescriptor(QStringLiteral("label"), true, SortDescriptor::Comparison::CaseInsensitive) }));
        // The first type by label, compared case-insensitively, in the same order loadView fills
        // the pop-up with; null when the database has no types.
        m_templateType = types.isEmpty() ? nullptr : dynamic_cast<MOEntryType *>(types.first());
        m_popUps.hold({ m_templateType });
    }
}

INPreferenceEmailViewController::~INPreferenceEmailViewController()
{
    // The fields' bindings read the parameters, which go first.
    if (isViewLoaded())
        delete view();
}

UndoManager *INPreferenceEmailViewController::undoManager() const
{
    // Null without a context, so edits then record no undo step.
    return managedObjectContext() ? managedObjectContext()->undoManager() : nullptr;
}

bool INPreferenceEmailViewController::usesBuiltInSender() const
{
    return m_params->valueForKey(INPersistentDocument::kMailUseAmbrelKey).toBool();
}

void INPreferenceEmailViewController::setUsesBuiltInSender(bool builtIn)
{
    // Writes only on a real change, so a radio toggled back to the stored value records no edit;
    // refreshControls runs either way so both radios follow.
    if (builtIn != usesBuiltInSender())
        Binder::writeEdit(m_params.get(), INPersistentDocument::kMailUseAmbrelKey, builtIn,
                          localizedAppString(QStringLiteral("Change Sender")));
    refreshControls();
}

INPreferenceEmailViewController::Security INPreferenceEmailViewController::security() const
{
    // Derived from two parameters. TLS off gives None whatever the port. TLS on with the
    // implicit-TLS port gives TLS, and TLS on with any other port, e.g. 25, gives StartTLS.
    if (!m_params->valueForKey(INMailSettings::kUseTLSKey).toBool())
        return Security::None;
    return m_params->valueForKey(INMailSettings::kPortKey).toInt() == SMTPMessage::kImplicitTLSPort
        ? Security::TLS
        : Security::StartTLS;
}

void INPreferenceEmailViewController::setSecurity(Security security)
{
    // The port is read before the TLS flag is written.
    const int port = m_params->valueForKey(INMailSettings::kPortKey).toInt();
    Binder::writeEdit(m_params.get(), INMailSettings::kUseTLSKey, security != Security::None);
    // Without moving the port off the implicit-TLS one, security() would read StartTLS back as TLS
    // and the pop-up would jump back. Choosing None or keeping a non-standard port such as 2525
    // leaves the port as it is.
    if (security == Security::TLS && port != SMTPMessage::kImplicitTLSPort)
        Binder::writeEdit(m_params.get(), INMailSettings::kPortKey, int(SMTPMessage::kImplicitTLSPort));
    else if (security == Security::StartTLS && port == SMTPMessage::kImplicitTLSPort)
        Binder::writeEdit(m_params.get(), INMailSettings::kPortKey, kStartTLSPort);
    refreshControls();
}

INMailPasswordStore &INPreferenceEmailViewController::passwordStore() const
{
    // A null m_passwords falls back to the application's standard store.
    return m_passwords ? *m_passwords : INMailPasswordStore::standard();
}

void INPreferenceEmailViewController::setPasswordStore(INMailPasswordStore *store)
{
    m_passwords = store;
    // Another store may keep a different password, so the placeholder is redone.
    refreshPassword();
}

QString INPreferenceEmailViewController::password() const
{
    // Looked up by the host and user name as they stand in the parameters now, so changing either
    // one finds a different entry.
    return passwordStore().password(m_params->valueForKey(INMailSettings::kHostKey).toString(),
                                    m_params->valueForKey(INMailSettings::kUsernameKey).toString());
}

bool INPreferenceEmailViewController::setPassword(const QString &password, Error *error)
{
    const QString host = m_params->valueForKey(INMailSettings::kHostKey).toString();
    const QString user = m_params->valueForKey(INMailSettings::kUsernameKey).toString();
    // A password has no key without both host and user; the refusal uses domain "INMailSettings"
    // and code 1.
    if (host.isEmpty() || user.isEmpty())
        return Error::set(
            error, QStringLiteral("INMailSettings"), 1,
            localizedAppString(QStringLiteral("Enter the server and the user name before the password.")));
    if (!passwordStore().setPassword(host, user, password, error))
        return false;
    // Clears the field and marks it unmodified, so the next editingFinished does not store it
    // again.
    refreshPassword();
    return true;
}

bool INPreferenceEmailViewController::sendTestMessage()
{
    // The field being edited counts.
    if (m_form && m_form->passwordField->isModified()) {
        // A typed but unstored password is kept first, so the test uses what the field shows; if
        // the store refuses, no message is sent.
        Error error;
        if (!setPassword(m_form->passwordField->text(), &error)) {
            showTestResult(error.localizedDescription());
            return false;
        }
    }
    // The test needs the open document's parameters; without a workbench, document or parameters
    // nothing is sent and the button stays as it was.
    INPersistentDocument *document = workbench() ? workbench()->document() : nullptr;
    INDocumentParams *params = document ? document->params() : nullptr;
    if (!params)
        return false;
    if (m_form) {
        m_form->testButton->setEnabled(false);
        m_form->testResultLabel->setText(localizedAppString(QStringLiteral("Sending...")));
    }
    // The button is disabled before the send starts and enabled again here only when nothing
    // started; otherwise showTestResult enables it once the send finishes.
    const bool started = m_testMessage.send(*params, passwordStore(), m_configure);
    if (!started && m_form)
        m_form->testButton->setEnabled(true);
    return started;
}

void INPreferenceEmailViewController::setTemplateEntryType(MOEntryType *type)
{
    // Stored before the form check, so a type set before the view loads is applied by loadView.
    m_templateType = type;
    if (!m_form)
        return;
    for (auto [field, key] :
         { std::pair { m_form->subjectField, "emailSubject" }, std::pair { m_form->bodyField, "emailBody" } }) {
        // A null type unbinds both fields and empties them, so they do not keep the previous
        // type's texts.
        if (type) {
            field->bindValue(type, QString::fromLatin1(key));
        } else {
            field->valueBinding().unbind();
            field->setObjectValue({});
        }
    }
    m_form->subjectField->setEnabled(type != nullptr);
    m_form->bodyField->setEnabled(type != nullptr);
    // findData gives -1 for a type the pop-up does not hold, which leaves the pop-up with no
    // current item.
    m_form->entryTypePopUp->setCurrentIndex(m_form->entryTypePopUp->findData(KeyValue::fromObject(type)));
}

QWidget *INPreferenceEmailViewController::loadView()
{
    auto *view = new QWidget;
    m_form = std::make_unique<Ui::PreferencesEmail>();
    m_form->setupUi(view);
    InterfaceLocalizer().localize(view);
    Ui::PreferencesEmail &form = *m_form;
    const struct
    {
        QWidget *field;
        // These refer to the settings' key constants, which outlive the loop below.
        const QString &key;
    } bound[] = {
        { form.hostField, INMailSettings::kHostKey },         { form.portField, INMailSettings::kPortKey },
        { form.authCheckBox, INMailSettings::kUseAuthKey },   { form.userField, INMailSettings::kUsernameKey },
        { form.fromNameField, INMailSettings::kFromNameKey }, { form.fromEmailField, INMailSettings::kFromEmailKey }
    };
    // Each binder follows the context, so the fields read and write the same parameters as the
    // accessors above.
    for (const auto &binding : bound)
        (new Binder(binding.field, m_params.get(), binding.key))->followContext(managedObjectContext());

    connect(form.builtInRadio, &QRadioButton::toggled, this, [this](bool on) { setUsesBuiltInSender(on); });
    // The pop-up's items must be in the enum's order (StartTLS, TLS, None), because the index is
    // cast straight to Security here and refreshControls sets it from int(security()).
    connect(form.securityPopUp, &QComboBox::activated, this, [this](int index) { setSecurity(Security(index)); });
    connect(form.authCheckBox, &QCheckBox::toggled, this, &INPreferenceEmailViewController::refreshControls);
    connect(form.hostField, &QLineEdit::editingFinished, this, &INPreferenceEmailViewController::refreshPassword);
    connect(form.userField, &QLineEdit::editingFinished, this, &INPreferenceEmailViewController::refreshPassword);
    // refreshPassword leaves the field empty and unmodified, so leaving an untouched field does
    // not overwrite the kept password with an empty one.
    connect(form.passwordField, &QLineEdit::editingFinished, this, [this] {
        if (!m_form->passwordField->isModified())
            return;
        Error error;
        if (!setPassword(m_form->passwordField->text(), &error))
            showTestResult(error.localizedDescription());
    });
    connect(form.testButton, &QPushButton::clicked, this, [this] { sendTestMessage(); });

    if (ManagedObjectContext *context = managedObjectContext()) {
        const QList<ManagedObject *> types = context->executeFetchRequest(FetchRequest(
            QString::fromLatin1(MOEntryType::kEntityName), {},
            { SortDescriptor(QStringLiteral("label"), true, SortDescriptor::Comparison::CaseInsensitive) }));
        // Filled in the same label order as the constructor's choice and told about
        // m_templateType, so the pop-up can show it as current.
        m_popUps.fill(form.entryTypePopUp, types, m_templateType,
                      [](ManagedObject *type) { return static_cast<MOEntryType *>(type)->label(); });
    }
    connect(form.entryTypePopUp, &QComboBox::activated, this, [this](int index) {
        setTemplateEntryType(dynamic_cast<MOEntryType *>(KeyValue::object(m_form->entryTypePopUp->itemData(index))));
    });
    INPreferenceTokenMenu::attach(form.subjectTokensButton, form.subjectField, QStringLiteral("email"));
    INPreferenceTokenMenu::attach(form.bodyTokensButton, form.bodyField, QStringLiteral("email"));
    // Runs after the pop-up is filled, so findData can find the type; then the control states and
    // the placeholder are brought in line with the stored values.
    setTemplateEntryType(m_templateType);
    refreshControls();
    refreshPassword();
    return view;
}

void INPreferenceEmailViewController::refreshControls()
{
    if (!m_form)
        return;
    // Server settings can be edited only for the built-in sender.
    const bool builtIn = usesBuiltInSender();
    m_form->builtInRadio->setChecked(builtIn);
    m_form->desktopRadio->setChecked(!builtIn);
    m_form->serverBox->setEnabled(builtIn);
    m_form->securityPopUp->setCurrentIndex(int(security()));
    // Follows the check box rather than the parameter; the check box's toggled signal calls this
    // method again.
    const bool auth = m_form->authCheckBox->isChecked();
    m_form->userField->setEnabled(auth);
    m_form->passwordField->setEnabled(auth);
}

void INPreferenceEmailViewController::refreshPassword()
{
    if (!m_form)
        return;
    // The password itself is never shown: the field says whether one is kept.
    m_form->passwordField->clear();
    m_form->passwordField->setModified(false);
    // Without a keyring the password is in a plain file: the field says so, its tool tip which file.
    m_form->passwordField->setPlaceholderText(
        passwordStore().keptDescription(m_params->valueForKey(INMailSettings::kHostKey).toString(),
                                        m_params->valueForKey(INMailSettings::kUsernameKey).toString()));
    m_form->passwordField->setToolTip(passwordStore().keptToolTip());
}

void INPreferenceEmailViewController::showTestResult(const QString &result)
{
    if (!m_form)
        return;
    // Stays disabled while a send is still in progress. Before the view loads, the result is not
    // shown on the page.
    m_form->testButton->setEnabled(!m_testMessage.isSending());
    m_form->testResultLabel->setText(result);
}
