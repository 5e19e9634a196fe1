// One mailbox of an address list ("Jane Doe <jane@example.com>", "<jane@example.com>" or
// "jane@example.com"), and the splitting of a list written by a user: pieces separated by ";" or ","
// outside double quotes and angle brackets. A plain value; safe on any thread.
#pragma once

#include "Platform/Core/Error.h"

#include <QList>
#include <QString>
#include <QStringList>

struct SMTPAddress
{
    QString displayName; // may be empty
    QString address; // the addr-spec that MAIL FROM and RCPT TO carry

    // The pieces of `list`, trimmed; empty pieces are left out.
    static QStringList split(const QString &list);
    // Reads one piece; false when it holds no address, a control character (a line break among them),
    // a blank inside the address or an unbalanced bracket or quote.
    static bool parse(const QString &piece, SMTPAddress *address);
    // Every piece of `list`; false and *error naming the first piece that is no address.
    static bool parseList(const QString &list, QList<SMTPAddress> *addresses, Error *error);

    // The form of `address` that MAIL FROM and RCPT TO carry: as it stands when ASCII or when the server
    // takes UTF-8 (`smtpUTF8`); else with its domain in IDNA form ("xn--"). False when nothing but UTF-8
    // can say it (a local part beyond ASCII) and the server does not take it.
    static bool envelopeForm(const QString &address, bool smtpUTF8, QByteArray *form);
    static bool isASCII(const QString &text);
};
