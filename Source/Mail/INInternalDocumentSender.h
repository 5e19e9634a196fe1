// The built-in sender: checks the database's mail settings, shows the compose sheet with the document's
// recipient, subject, body and PDF, and sends through the SMTP client; progress and errors reach the
// sheet, which stays open after a failure so nothing typed is lost. One message at a time. Made once
// per open database by its document (through INMailServices::senderFactory). Main thread only.
#pragma once

#include "Mail/INMailServices.h"
#include "Mail/INMailSettings.h"
#include "Mail/SMTP/SMTPMessageDelegate.h"
#include "Mail/SMTP/SMTPPart.h"
#include "Storage/Document/INDocumentSender.h"

#include <QObject>
#include <QPointer>

class INMailComposeController;
class ManagedObjectContext;
class SMTPMessage;

class INInternalDocumentSender : public QObject, public INDocumentSender, private SMTPMessageDelegate
{
    Q_OBJECT

public:
    // Lines of a text part longer than SMTP carries (998 bytes) are sent in base64 instead of 8bit.
    static constexpr qsizetype kMaxLineBytes = 998;

    INInternalDocumentSender(ManagedObjectContext &context, INMailServices services);
    ~INInternalDocumentSender() override;

    ManagedObjectContext &managedObjectContext() const { return m_context; }

    // Incomplete settings give the alert "SMTP information incomplete"; else the compose sheet opens.
    // `completion` learns true once the server accepted the message, false when the settings are
    // incomplete, another message is being written or the sheet is cancelled; a failed send leaves the
    // sheet open and the outcome still to come.
    void emailFile(const QString &filePath, const QString &recipient, const QString &subject, const QString &content,
                   Completion completion = {}) override;

    // Reads and checks the settings (INMailSettings::read); false when they are incomplete.
    bool setupSMTPVariables();
    const INMailSettings &settings() const { return m_settings; }
    // The compose sheet of the message being written or sent; null when there is none.
    INMailComposeController *composeController() const;

    // The parts of a message: the body as UTF-8 text, then the file as a PDF attachment.
    static SMTPPart textPart(const QString &body);
    static SMTPPart pdfPart(const QString &fileName, const QByteArray &data);

private:
    void sendMail(INMailComposeController &controller);
    void messageSent(SMTPMessage &message) override;
    void messageFailed(SMTPMessage &message, const Error &error) override;
    void finishMessage();
    void composeEnded(INMailComposeController *compose, bool sent);
    void showAlert(const QString &message, const QString &informativeText);

    ManagedObjectContext &m_context;
    INMailServices m_services;
    INMailSettings m_settings;
    QPointer<INMailComposeController> m_compose;
    Completion m_completion; // of the message m_compose writes
    QPointer<SMTPMessage> m_message;
};
