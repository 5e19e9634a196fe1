/*
 * Chooses the process's password store once and words the settings text that tells where the
 * password lives. standard() prefers the Secret Service store and otherwise falls back to the user
 * settings file. keptDescription and keptToolTip treat an empty plainFilePath as the keyring case.
 */
#include "Mail/INMailPasswordStore.h"

#include "Mail/MailLog.h"
#include "Mail/SecretServicePasswordStore.h"
#include "Mail/UserDefaultsPasswordStore.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/Foundation/UserDefaults.h"

#include <memory>

INMailPasswordStore &INMailPasswordStore::standard()
{
    // This function-local static is chosen on the first call and kept for the process, so the
    // availability check and the log line happen once.
    static const std::unique_ptr<INMailPasswordStore> store = []() -> std::unique_ptr<INMailPasswordStore> {
        if (SecretServicePasswordStore::isAvailable())
            return std::make_unique<SecretServicePasswordStore>();
        MailLog::info(QStringLiteral("The SMTP password is kept in the settings file, readable by its owner only."));
        return std::make_unique<UserDefaultsPasswordStore>(UserDefaults::standard());
    }();
    return *store;
}

QString INMailPasswordStore::keptDescription(const QString &server, const QString &user) const
{
    // An empty password counts as none kept.
    const bool kept = !password(server, user).isEmpty();
    if (plainFilePath().isEmpty())
        return kept ? localizedAppString(QStringLiteral("Kept in the keyring"))
                    : localizedAppString(QStringLiteral("No password kept"));
    return kept ? localizedAppString(QStringLiteral("Kept unencrypted in a file: no keyring runs"))
                : localizedAppString(QStringLiteral("No keyring runs: a password is kept unencrypted in a file"));
}

QString INMailPasswordStore::keptToolTip() const
{
    const QString path = plainFilePath();
    // Without a plain file there is no tool tip.
    if (path.isEmpty())
        return {};
    return localizedAppString(QStringLiteral("No keyring (Secret Service) runs on this desktop, so the password is kept "
                                             "unencrypted in the settings file “%1”, which only you can read."))
        .arg(path);
}
