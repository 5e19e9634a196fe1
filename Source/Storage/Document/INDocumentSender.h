// Sends one document file by e-mail, in the way the database chose: through the built-in SMTP client or
// by handing it to the user's mail application. The mail library implements it; the document makes one
// of each kind on first use and keeps it while it is open, so storage does not link mail.
// Main thread only.
#pragma once

#include <QString>

#include <functional>

class INDocumentSender
{
public:
    enum class Kind {
        Internal, // the built-in SMTP client with its compose sheet
        Scripting, // the hand-over to the user's mail application
    };

    // How one message ended: true when the server accepted it or the mail application took it over;
    // false when it was not sent (settings incomplete, input refused, the sheet cancelled, the hand-over
    // failed).
    using Completion = std::function<void(bool sent)>;

    virtual ~INDocumentSender() = default;

    // Sends the file at `filePath` as the attachment of a new message to `recipient` with `subject` and
    // the body text `content`. Whatever goes wrong is shown to the user by the sender itself. The caller
    // learns the outcome through `completion` (may be empty), called once when it is known, at once or
    // much later (after the user has written the message); not at all when the sender is destroyed
    // first (the database closes).
    virtual void emailFile(const QString &filePath, const QString &recipient, const QString &subject,
                           const QString &content, Completion completion = {})
        = 0;
};
