/*
 * Sends one short message from the configured sender to that same address through SMTPMessage,
 * acting as the message's delegate, and reports how it ended through finished() and result().
 * send() reads the settings, builds the message, lets the caller adjust it and keeps it in
 * m_message while it is on its way. messageSent() and messageFailed() both end in finish(), which
 * lets go of the message so that another send() can start.
 */
#include "Workbench/Settings/INMailTestMessage.h"

#include "Mail/INInternalDocumentSender.h"
#include "Mail/INMailSettings.h"
#include "Mail/SMTP/SMTPMessage.h"
#include "Platform/Foundation/StringTables.h"

INMailTestMessage::INMailTestMessage(QObject *parent)
    : QObject(parent)
{ }

INMailTestMessage::~INMailTestMessage()
{
    // A message that outlives this object is detached so that it cannot report to a destroyed
    // delegate.
    if (m_message)
        m_message->delegate = nullptr;
}

bool INMailTestMessage::send(INDocumentParams &params, INMailPasswordStore &passwords,
                             const MessageConfigurator &configure)
{
    // Only one test runs at a time; this refusal emits nothing and leaves result() as it was.
    if (m_message)
        return false;
    INMailSettings settings;
    // Incomplete settings are reported through finished() before send() returns, and result()
    // holds the same text.
    if (!settings.read(params, passwords)) {
        m_succeeded = false;
        m_result = localizedAppString(QStringLiteral(
            "The settings are incomplete: the server, the sender's name and address and the port are needed, and "
            "with authentication the user name and the password."));
        emit finished(false, m_result);
        return false;
    }
    auto *message = new SMTPMessage(this);
    message->fromEmail = settings.fromEmail;
    message->fromName = settings.fromName;
    // The recipient is the sender's own address, so the test needs no other mailbox.
    message->toEmail = settings.fromEmail;
    message->relayHost = settings.host;
    message->relayPorts = { quint16(settings.port) };
    message->requiresAuth = settings.useAuth;
    message->login = settings.username;
    message->pass = settings.password;
    message->wantsSecure = settings.useTLS;
    message->subject = localizedAppString(QStringLiteral("Test message from $AppName"));
    message->parts = { INInternalDocumentSender::textPart(
        localizedAppString(QStringLiteral("This message was sent to test the e-mail settings of $AppName."))) };
    message->delegate = this;
    // The configurator runs last, so it can override any field set above.
    if (configure)
        configure(*message);
    // m_message is set before send() because the message may report at once, and finish() must
    // find it to dispose of it.
    m_message = message;
    m_result.clear();
    m_succeeded = false;
    message->send();
    return true;
}

void INMailTestMessage::messageSent(SMTPMessage &message)
{
    finish(true,
           localizedAppString(QStringLiteral("The server accepted the message: %@"))
               .replace(QStringLiteral("%@"), message.acceptance()));
}

void INMailTestMessage::messageFailed(SMTPMessage &, const Error &error)
{
    finish(false,
           localizedAppString(QStringLiteral("The message was not sent: %@"))
               .replace(QStringLiteral("%@"), error.localizedDescription()));
}

void INMailTestMessage::finish(bool succeeded, const QString &result)
{
    // Called from inside the message's own delegate call.
    if (m_message)
        m_message->deleteLater();
    m_message = nullptr;
    m_succeeded = succeeded;
    m_result = result;
    emit finished(succeeded, result);
}
