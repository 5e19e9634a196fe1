/*
 * Carries one email from request to outcome. emailFile checks the settings and opens a compose
 * controller. The controller's send handler calls sendMail, which builds the parts and an SMTP
 * message. The message reports through messageSent or messageFailed, which pass the outcome to the
 * controller, and the controller's Sent or Cancelled state reaches composeEnded, which fires the
 * stored completion. m_compose and m_completion are set together and cleared together; m_message
 * lives only from the send until its delegate call.
 */
#include "Mail/INInternalDocumentSender.h"

#include "Mail/INMailComposeController.h"
#include "Mail/INMailPasswordStore.h"
#include "Mail/INMailUserInterface.h"
#include "Mail/MailLog.h"
#include "Mail/SMTP/Base64Additions.h"
#include "Mail/SMTP/SMTPError.h"
#include "Mail/SMTP/SMTPHeaderEncoding.h"
#include "Mail/SMTP/SMTPMessage.h"
#include "Platform/Foundation/StringTables.h"
#include "Storage/Document/AmbrelContextAdditions.h"

#include <QFile>
#include <QFileInfo>

INInternalDocumentSender::INInternalDocumentSender(ManagedObjectContext &context, INMailServices services)
    : m_context(context)
    , m_services(std::move(services))
{
    // Services left unset get defaults: the standard password store, and params read from the
    // context.
    if (!m_services.passwords)
        m_services.passwords = &INMailPasswordStore::standard();
    if (!m_services.params)
        m_services.params = [](ManagedObjectContext &owner) { return AmbrelContextAdditions::params(&owner); };
}

INInternalDocumentSender::~INInternalDocumentSender()
{
    // A send still under way is abandoned with its sheet: the database is closing.
    delete m_message;
    // QPointer gives null for objects already deleted, and deleting null does nothing.
    delete m_compose;
}

void INInternalDocumentSender::emailFile(const QString &filePath, const QString &recipient, const QString &subject,
                                         const QString &content, Completion completion)
{
    // This captures the completion by reference, so it reaches the caller on each early return,
    // before the completion is moved into m_completion.
    const auto notSent = [&completion] {
        if (completion)
            completion(false);
    };
    if (!setupSMTPVariables()) {
        showAlert(localizedAppString(QStringLiteral("SMTP information incomplete")),
                  localizedAppString(QStringLiteral("Please setup SMTP data in the preferences.")));
        return notSent();
    }
    // A second request while a sheet is open is refused, and the first sheet and its completion
    // stay untouched.
    if (m_compose) {
        MailLog::warning(QStringLiteral("A message is being written already; %1 is not sent.").arg(filePath));
        return notSent();
    }
    if (!m_services.userInterface) {
        MailLog::warning(QStringLiteral("No compose sheet can be shown; %1 is not sent.").arg(filePath));
        return notSent();
    }
    auto *compose = new INMailComposeController(this);
    compose->setTo(recipient);
    compose->setSubject(subject);
    compose->setBody(content);
    compose->setFilePath(filePath);
    compose->setFrom(QStringLiteral("%1 <%2>").arg(m_settings.fromName, m_settings.fromEmail));
    compose->setSendHandler([this](INMailComposeController &controller) { sendMail(controller); });
    // Only the two end states finish the compose. A return to Editing after a failure keeps the
    // sheet and the pending completion.
    connect(compose, &INMailComposeController::stateChanged, this,
            [this, compose](INMailComposeController::State state) {
                if (state == INMailComposeController::State::Sent || state == INMailComposeController::State::Cancelled)
                    composeEnded(compose, state == INMailComposeController::State::Sent);
            });
    // Both are stored before the sheet begins, so a sheet that ends at once still finds m_compose
    // set and fires the completion.
    m_compose = compose;
    m_completion = std::move(completion);
    m_services.userInterface->beginComposeSheet(m_context, *compose);
}

void INInternalDocumentSender::composeEnded(INMailComposeController *compose, bool sent)
{
    // The sheet closes now; it may still be reacting to the change.
    compose->deleteLater();
    // A controller that is no longer current is still deleted but fires no completion.
    if (m_compose != compose)
        return;
    m_compose = nullptr;
    // Taken first: the caller may start the next message from inside it.
    if (const Completion completion = std::exchange(m_completion, Completion()))
        completion(sent);
}

INMailComposeController *INInternalDocumentSender::composeController() const
{
    return m_compose;
}

bool INInternalDocumentSender::setupSMTPVariables()
{
    INDocumentParams *params = m_services.params(m_context);
    // Null params count as incomplete settings.
    return params && m_settings.read(*params, *m_services.passwords);
}

SMTPPart INInternalDocumentSender::textPart(const QString &body)
{
    // The appended newline makes the text always end with one. Each line is then checked: a line
    // of 998 bytes stays 8bit, while one of 999 bytes makes the whole body base64.
    const QByteArray text = (body + QLatin1Char('\n')).toUtf8();
    bool fitsLines = true;
    for (const QByteArray &line : text.split('\n'))
        fitsLines = fitsLines && line.size() <= kMaxLineBytes;
    if (fitsLines)
        return { {}, "text/plain; charset=UTF-8", "8bit", text };
    return { {}, "text/plain; charset=UTF-8", "base64", Base64Additions::encodeWrappedBase64ForData(text) };
}

SMTPPart INInternalDocumentSender::pdfPart(const QString &fileName, const QByteArray &data)
{
    // Both file-name parameters pass through the header encoder, each on a folded line (CRLF plus
    // tab).
    return { "inline;\r\n\t" + SMTPHeaderEncoding::encodeParameter("filename", fileName),
             "application/pdf;\r\n\t" + SMTPHeaderEncoding::encodeParameter("name", fileName)
                 + ";\r\n\tx-unix-mode=0666",
             "base64", Base64Additions::encodeWrappedBase64ForData(data) };
}

void INInternalDocumentSender::sendMail(INMailComposeController &controller)
{
    QList<SMTPPart> parts { textPart(controller.body()) };
    // Without a path, only the text part is sent.
    if (!controller.filePath().isEmpty()) {
        QFile file(controller.filePath());
        // An unreadable file fails the send at once. The controller returns to Editing, and no
        // message is made.
        if (!file.open(QIODevice::ReadOnly)) {
            controller.sendDidFail(SMTPError::make(SMTPError::kUnreadableFile, controller.filePath()));
            return;
        }
        parts << pdfPart(QFileInfo(controller.filePath()).fileName(), file.readAll());
    }
    auto *message = new SMTPMessage(this);
    message->fromEmail = m_settings.fromEmail;
    message->fromName = m_settings.fromName;
    message->toEmail = controller.to();
    message->ccEmail = controller.cc();
    message->relayHost = m_settings.host;
    message->requiresAuth = m_settings.useAuth;
    message->login = m_settings.username;
    message->pass = m_settings.password;
    message->wantsSecure = m_settings.useTLS;
    message->subject = controller.subject();
    // The settings' port is the only one tried.
    message->relayPorts = { quint16(m_settings.port) };
    message->parts = parts;
    message->delegate = this;
    // The hook runs last, so it can change any field set above.
    if (m_services.configureMessage)
        m_services.configureMessage(*message);
    // This is kept so finishMessage can release the message from its own delegate call.
    m_message = message;
    message->send();
}

void INInternalDocumentSender::messageSent(SMTPMessage &)
{
    // The message is released before the controller hears the outcome, because sendDidSucceed
    // leads to composeEnded and the completion, which may start the next message.
    finishMessage();
    if (m_compose)
        m_compose->sendDidSucceed();
}

void INInternalDocumentSender::messageFailed(SMTPMessage &, const Error &error)
{
    finishMessage();
    // The controller goes back to Editing with its fields intact, and the completion stays
    // pending.
    if (m_compose)
        m_compose->sendDidFail(error);
}

void INInternalDocumentSender::finishMessage()
{
    // Called from inside the message's own delegate call.
    if (m_message)
        m_message->deleteLater();
    m_message = nullptr;
}

void INInternalDocumentSender::showAlert(const QString &message, const QString &informativeText)
{
    // Without a user interface, the alert only reaches the log.
    if (m_services.userInterface)
        m_services.userInterface->showAlert(m_context, message, informativeText);
    else
        MailLog::warning(QStringLiteral("%1 %2").arg(message, informativeText));
}
