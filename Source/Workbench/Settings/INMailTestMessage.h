// "Send Test Message" of the e-mail page: one short message from the configured sender to itself,
// through the built-in SMTP client with the database's settings and the kept password, as a document
// would go. What the user is told is the server's own answer: its acceptance ("250 ... queued"), or the
// refusal or failure in its words. Main thread only.
#pragma once

#include "Mail/SMTP/SMTPMessage.h"
#include "Mail/SMTP/SMTPMessageDelegate.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class INDocumentParams;
class INMailPasswordStore;

class INMailTestMessage : public QObject, private SMTPMessageDelegate
{
    Q_OBJECT

public:
    using MessageConfigurator = std::function<void(SMTPMessage &message)>;

    explicit INMailTestMessage(QObject *parent = nullptr);
    ~INMailTestMessage() override;

    // Starts the message; finished() tells how it ended (at once for an address the client refuses).
    // False when a test message is still on its way, or when the settings are incomplete (result() says
    // what is needed).
    bool send(INDocumentParams &params, INMailPasswordStore &passwords, const MessageConfigurator &configure = {});
    bool isSending() const { return m_message != nullptr; }
    // What the last attempt came to, in words for the user; empty while one is on its way.
    const QString &result() const { return m_result; }
    bool succeeded() const { return m_succeeded; }

signals:
    void finished(bool succeeded, const QString &result);

private:
    void messageSent(SMTPMessage &message) override;
    void messageFailed(SMTPMessage &message, const Error &error) override;
    void finish(bool succeeded, const QString &result);

    QPointer<SMTPMessage> m_message;
    QString m_result;
    bool m_succeeded = false;
};
