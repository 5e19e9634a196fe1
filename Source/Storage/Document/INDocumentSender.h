// Sends one document file by e-mail, in the way the database chose: through the built-in SMTP client or
// by handing it to the user's mail application. The mail library implements it; the document makes one
// of each kind on first use and keeps it while it is open, so storage does not link mail.
// Main thread only.
#pragma once

#include <QString>

class INDocumentSender
{
public:
    enum class Kind {
        Internal, // the built-in SMTP client with its compose sheet
        Scripting, // the hand-over to the user's mail application
    };

    virtual ~INDocumentSender() = default;

    // Sends the file at `filePath` as the attachment of a new message to `recipient` with `subject` and
    // the body text `content`. Whatever goes wrong is shown to the user by the sender itself.
    virtual void emailFile(const QString &filePath, const QString &recipient, const QString &subject,
                           const QString &content)
        = 0;
};
