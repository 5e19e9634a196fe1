#include "Mail/INMailPasswordStore.h"

#include "Mail/MailLog.h"
#include "Mail/SecretServicePasswordStore.h"
#include "Mail/UserDefaultsPasswordStore.h"
#include "Platform/Foundation/UserDefaults.h"

#include <memory>

INMailPasswordStore &INMailPasswordStore::standard()
{
    static const std::unique_ptr<INMailPasswordStore> store = []() -> std::unique_ptr<INMailPasswordStore> {
        if (SecretServicePasswordStore::isAvailable())
            return std::make_unique<SecretServicePasswordStore>();
        MailLog::info(QStringLiteral("The SMTP password is kept in the settings file, readable by its owner only."));
        return std::make_unique<UserDefaultsPasswordStore>(UserDefaults::standard());
    }();
    return *store;
}
