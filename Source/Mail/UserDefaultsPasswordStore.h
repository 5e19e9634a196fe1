// The SMTP passwords in the user-defaults file, where no secret service runs: under the group
// "INMailUsePassword", one key per user and server. The file is made readable by its owner only (mode
// 0600) before a password is written to it. Main thread only.
#pragma once

#include "Mail/INMailPasswordStore.h"

class UserDefaults;

class UserDefaultsPasswordStore : public INMailPasswordStore
{
public:
    static const QString kGroup; // "INMailUsePassword"

    explicit UserDefaultsPasswordStore(UserDefaults &defaults);

    QString password(const QString &server, const QString &user) const override;
    bool setPassword(const QString &server, const QString &user, const QString &password, Error *error) override;
    QString plainFilePath() const override;

private:
    QString key(const QString &server, const QString &user) const;
    bool restrictToOwner(Error *error) const;

    UserDefaults &m_defaults;
};
