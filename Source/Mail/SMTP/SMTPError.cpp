/*
 * Builds the mail errors, all in one domain with a localized recovery suggestion. make() maps the
 * library's own codes to a description and suggestion, adding the detail where it helps.
 * fromReply() turns a server's refusal into an error whose code is the reply code, worded by the
 * step of the dialogue that was refused.
 */
#include "Mail/SMTP/SMTPError.h"

#include "Platform/Foundation/StringTables.h"

namespace SMTPError {

// The same domain text that the hand-over sender uses for its refused-address error.
const QString kDomain = QStringLiteral("SMTPMessageError");
const QString kRecoverySuggestionKey = QStringLiteral("NSLocalizedRecoverySuggestion");
const QString kServerReplyKey = QStringLiteral("SMTPServerReply");

namespace {

const char *const kTryAgainLater = "Try sending your message again later.";

// Every error leaves here with its suggestion localized under the recovery-suggestion key, merged
// into any extra user info.
Error error(int code, const QString &description, const char *suggestion, QVariantMap userInfo = {})
{
    userInfo.insert(kRecoverySuggestionKey, localizedAppString(QString::fromUtf8(suggestion)));
    return Error(kDomain, code, description, userInfo);
}

QString localized(const char *text)
{
    return localizedAppString(QString::fromUtf8(text));
}

} // namespace

// Connection errors append the detail to their description, the address and file errors insert it
// into the text, and an unknown code uses the detail itself as the description.
Error make(int code, const QString &detail)
{
    switch (code) {
    case kUnsupportedLogin:
        return error(code, localized("Unsupported login mechanism."),
                     "Your server's security setup is not supported, please contact your system administrator.");
    case kUnableToConnect: {
        QString description = localized("Unable to connect to the server.");
        if (!detail.isEmpty())
            description += QLatin1Char(' ') + detail;
        return error(code, description, kTryAgainLater);
    }
    case kInterrupted: {
        QString description = localized("The connection to the server was interrupted.");
        if (!detail.isEmpty())
            description += QLatin1Char(' ') + detail;
        return error(code, description, kTryAgainLater);
    }
    case kTimeout:
        return error(code, localized("Timeout sending message."), kTryAgainLater);
    case kNoSecureConnection:
        return error(code, localized("The server does not offer a secure connection."),
                     "Turn off the secure connection in the email settings only if you trust the network to the "
                     "server; your password would travel unprotected.");
    case kUnreadableReply:
        return error(code, localized("The server's answer could not be read."), kTryAgainLater,
                     { { Error::kUnderlyingErrorKey, detail } });
    case kInvalidAddress:
        return error(code, localizedAppString(QStringLiteral("“%1” is not a valid email address.")).arg(detail),
                     "Please re-enter the address.");
    case kUnsupportedAddress:
        return error(code,
                     localizedAppString(QStringLiteral("The server cannot deliver to or from “%1”: it does not take "
                                                       "addresses with characters beyond ASCII."))
                         .arg(detail),
                     "Use an address written in ASCII, or a server that supports international addresses.");
    case kInvalidHeader:
        return error(code, localizedAppString(QStringLiteral("The %1 must not hold a line break.")).arg(detail),
                     "Please re-enter it on one line.");
    case kSecureConnectionFailed: {
        QString description = localized("A secure connection to the server could not be made.");
        if (!detail.isEmpty())
            description += QLatin1Char(' ') + detail;
        return error(code, description, "Check the server name and the secure connection in the email settings.");
    }
    case kUnreadableFile:
        return error(code, localizedAppString(QStringLiteral("The file “%1” could not be read.")).arg(detail),
                     kTryAgainLater, { { Error::kFilePathKey, detail } });
    default:
        return error(code, detail, kTryAgainLater);
    }
}

// Makes the error for the code and hands it to Error::set, returning that call's result.
bool set(Error *target, int code, const QString &detail)
{
    return Error::set(target, make(code, detail));
}

// Starts from a generic refusal and picks the wording by step. The server's code and text are
// appended to the description and kept under the server-reply key.
Error fromReply(const SMTPReply &reply, Step step)
{
    const char *description = "The server refused the message.";
    const char *suggestion = kTryAgainLater;
    switch (step) {
    case Step::Greeting:
    case Step::Hello:
        description = "The server refused the connection.";
        break;
    case Step::StartTLS:
        description = "The server refused a secure connection.";
        break;
    case Step::Authentication:
        // A 535 refusal of the login gets the credentials wording; any other code gets a generic
        // refused-login message.
        if (reply.code == 535) {
            description = "Invalid username or password.";
            suggestion = "Go to Email Preferences in the application and re-enter your username and password.";
        } else {
            description = "The server refused the login.";
        }
        break;
    case Step::Sender:
        description = "The server refused the sender address.";
        suggestion = "Check the sender address in the email settings.";
        break;
    case Step::Recipient:
        // A 530 refusal of a recipient is reported as a relay rejection that likely needs a login;
        // other codes blame the To address.
        if (reply.code == 530) {
            description = "Relay rejected.";
            suggestion = "Your server probably requires a username and password.";
        } else {
            description = "To address rejected.";
            suggestion = "Please re-enter the To: address.";
        }
        break;
    case Step::Data:
    // Refusals of DATA or of the message itself keep the generic wording and suggestion.
    case Step::Message:
        break;
    }
    // Trimmed so that a reply with no text leaves just its code. A 550 with "No such user" at the
    // recipient step reads "To address rejected. The server said: 550 No such user".
    const QString serverReply = QStringLiteral("%1 %2").arg(reply.code).arg(reply.text()).trimmed();
    const QString text
        = localizedAppString(QStringLiteral("%1 The server said: %2")).arg(localized(description), serverReply);
    return error(reply.code, text, suggestion, { { kServerReplyKey, serverReply } });
}

} // namespace SMTPError
