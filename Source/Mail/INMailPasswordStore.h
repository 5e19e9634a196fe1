// Where the password of the built-in sender's SMTP account is kept: never in clear in a file others can
// read. The desktop's secret service (through libsecret) where one runs, else the user-defaults file,
// kept readable by its owner only (mode 0600) but not encrypted, which the user is told where they enter
// the password. Keyed by server and user name. Main thread only.
#pragma once

#include "Platform/Core/Error.h"

#include <QString>

class INMailPasswordStore
{
public:
    virtual ~INMailPasswordStore() = default;

    // The password kept for `user` on `server`; empty when none is.
    virtual QString password(const QString &server, const QString &user) const = 0;
    // Keeps the password; an empty one removes it. False and *error when it could not be kept.
    virtual bool setPassword(const QString &server, const QString &user, const QString &password, Error *error) = 0;

    // The file the passwords are kept in unencrypted, where no keyring keeps them; empty for a keyring.
    virtual QString plainFilePath() const { return {}; }
    // What the settings page shows in place of the account's password: whether one is kept, and that it
    // is in a plain file when no keyring runs (the tool tip says which file).
    QString keptDescription(const QString &server, const QString &user) const;
    QString keptToolTip() const;

    // The secret service when one answers on the session bus, else the standard user defaults; chosen
    // on first use and kept for the life of the process.
    static INMailPasswordStore &standard();
};
