// The compose sheet's logic, without a window: its fields with their defaults (recipient, subject and
// body from the document, the sender from the settings), the check of the input, the send and cancel
// actions, and the progress and errors of sending. The sheet's widget (a window-modal dialog with the
// form "MailComposeWindow") shows it and calls its actions. Made by the built-in sender for one message
// and let go once it is sent or cancelled. Main thread only.
//
// States: Editing --send(), input complete--> Sending --sendDidSucceed()--> Sent
//                                             Sending --sendDidFail()--> Editing (error alert; nothing typed is lost)
//         Editing --cancel()--> Cancelled
#pragma once

#include "Platform/Core/Error.h"

#include <QObject>
#include <QString>

#include <functional>

class INMailComposeController : public QObject
{
    Q_OBJECT

public:
    enum class State { Editing, Sending, Sent, Cancelled };
    using SendHandler = std::function<void(INMailComposeController &controller)>;

    explicit INMailComposeController(QObject *parent = nullptr);

    // The editable fields; `cc` starts empty. A null text is stored as the empty one.
    const QString &to() const { return m_to; }
    void setTo(const QString &to);
    const QString &cc() const { return m_cc; }
    void setCc(const QString &cc);
    const QString &subject() const { return m_subject; }
    void setSubject(const QString &subject);
    const QString &body() const { return m_body; }
    void setBody(const QString &body);

    // The attachment: its full path, and the name the sheet shows ("-" without a file).
    const QString &filePath() const { return m_filePath; }
    void setFilePath(const QString &filePath);
    QString fileName() const;
    // The sender as the sheet shows it, "Name <address>"; not editable here.
    const QString &from() const { return m_from; }
    void setFrom(const QString &from);

    State state() const { return m_state; }
    // Whether the fields and the send and cancel buttons are enabled.
    bool isEditable() const { return m_state == State::Editing; }
    // "Sending Email..." while sending, else empty.
    QString progressText() const;

    // The first missing input as the alert's informative text ("No recipient", "No Subject", "No body");
    // empty when nothing is missing.
    QString missingInput() const;

    // Who sends once the input is complete; the built-in sender.
    void setSendHandler(SendHandler handler) { m_sendHandler = std::move(handler); }
    // The send button: incomplete input gives the alert "Incomplete email" and the sheet stays; else
    // sending starts.
    void send();
    // The cancel button: closes the sheet, nothing is sent. Does nothing while sending.
    void cancel();

    // The outcome, from the sender.
    void sendDidSucceed();
    void sendDidFail(const Error &error);

signals:
    // An alert the sheet shows with the one button "Ok".
    void alertRequested(const QString &message, const QString &informativeText);
    void stateChanged(INMailComposeController::State state);

private:
    void setState(State state);

    QString m_to;
    QString m_cc;
    QString m_subject;
    QString m_body;
    QString m_filePath;
    QString m_from;
    State m_state = State::Editing;
    SendHandler m_sendHandler;
};
