// What a server offers in its reply to EHLO: every line after the first (which greets) names one
// extension, its keyword first ("AUTH PLAIN LOGIN", "STARTTLS", "8BITMIME"), the last line included.
// A plain value; safe on any thread.
#pragma once

#include "Mail/SMTP/SMTPReplyParser.h"

struct SMTPCapabilities
{
    bool startTLS = false;
    bool eightBitMIME = false;
    bool smtpUTF8 = false; // addresses in UTF-8 (RFC 6531)
    bool authPLAIN = false;
    bool authLOGIN = false;
    bool authCRAMMD5 = false; // noted, never used
    bool authDIGESTMD5 = false; // noted, never used

    static SMTPCapabilities fromEHLOReply(const SMTPReply &reply);
};
