// The SMTP passwords in the desktop's secret service (GNOME Keyring, KWallet and others), through
// libsecret, under the schema "com.morvanta.Ambrel.SMTP" with the attributes "server" and "user".
// Calls wait for the service. Main thread only.
#pragma once

#include "Mail/INMailPasswordStore.h"

class SecretServicePasswordStore : public INMailPasswordStore
{
public:
    static constexpr const char *kSchemaName = "com.morvanta.Ambrel.SMTP";

    // Whether a secret service answers on the session bus (none without a session bus).
    static bool isAvailable();

    QString password(const QString &server, const QString &user) const override;
    bool setPassword(const QString &server, const QString &user, const QString &password, Error *error) override;
};
