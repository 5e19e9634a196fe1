// The errors of sending a message: domain "SMTPMessageError", negative codes for the client's own
// failures, the server's reply code for its refusals. Each has a sentence for the user and a recovery
// suggestion; a refusal also carries the server's own words. Safe on any thread.
#pragma once

#include "Mail/SMTP/SMTPReplyParser.h"
#include "Platform/Core/Error.h"

namespace SMTPError {

extern const QString kDomain; // "SMTPMessageError"
extern const QString kRecoverySuggestionKey; // "NSLocalizedRecoverySuggestion"
extern const QString kServerReplyKey; // "SMTPServerReply": "<code> <text>" of a refusal

enum Code {
    kUnsupportedLogin = -2, // authentication wanted, the server offers neither PLAIN nor LOGIN
    kUnableToConnect = -3, // no port answered
    kInterrupted = -4, // the connection broke before the message was accepted
    kTimeout = -5, // the server stopped answering
    kNoSecureConnection = -6, // TLS wanted, the server does not offer STARTTLS
    kUnreadableReply = -7, // the server's bytes are no SMTP reply
    kInvalidAddress = -8, // an address holds a control character or is no address
    kInvalidHeader = -9, // a header value holds a line break
    kSecureConnectionFailed = -10, // the TLS handshake failed (certificate, protocol)
    kUnreadableFile = -11, // the attachment could not be read
    kUnsupportedAddress = -12, // an address the server cannot take (non-ASCII without SMTPUTF8)
};

// What the client was waiting for when the server refused; it picks the sentence.
enum class Step { Greeting, Hello, StartTLS, Authentication, Sender, Recipient, Data, Message };

// An error of the client's own; `detail` names the address, the file or what the socket said.
Error make(int code, const QString &detail = {});
bool set(Error *error, int code, const QString &detail = {});
// The server's refusal of `step`: its code, the step's sentence followed by the server's words.
Error fromReply(const SMTPReply &reply, Step step);

} // namespace SMTPError
