// The built-in sender's settings: the database's mail parameters, read afresh for every message, and
// the account's password from the password store. A plain value. Main thread only (it reads the
// parameters of the main context).
#pragma once

#include <QString>

class INDocumentParams;
class INMailPasswordStore;

struct INMailSettings
{
    static const QString kHostKey; // "INMailSMTPHost"
    static const QString kPortKey; // "INMailSMTPPort"
    static const QString kUseTLSKey; // "INMailUseTLS"
    static const QString kUseAuthKey; // "INMailUseAuth"
    static const QString kUsernameKey; // "INMailUsername"
    static const QString kPasswordKey; // "INMailUsePassword": read only to move an old password out
    static const QString kFromNameKey; // "INMailFromName"
    static const QString kFromEmailKey; // "INMailFromEmail"

    QString host;
    int port = 0;
    bool useTLS = false;
    bool useAuth = false;
    QString username;
    QString password;
    QString fromName;
    QString fromEmail;

    // Reads and checks, in this order, stopping at the first gap: the host, the sender's name and
    // address (each a non-empty text), the port (1 to 65535), TLS and authentication (missing reads as
    // off), and with authentication the user name and the password. A password that an older version
    // kept in clear among the parameters is moved into `passwords` and removed from the database.
    bool read(INDocumentParams &params, INMailPasswordStore &passwords);
};
