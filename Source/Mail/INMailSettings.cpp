/*
 * Fills the built-in sender's settings from the database's mail parameters and the password store,
 * and refuses incomplete ones. Two helpers read parameters by key and treat a missing or wrongly
 * typed value as empty text or as off.
 */
#include "Mail/INMailSettings.h"

#include "Mail/INMailPasswordStore.h"
#include "Mail/MailLog.h"
#include "Storage/Document/INDocumentParams.h"

const QString INMailSettings::kHostKey = QStringLiteral("INMailSMTPHost");
const QString INMailSettings::kPortKey = QStringLiteral("INMailSMTPPort");
const QString INMailSettings::kUseTLSKey = QStringLiteral("INMailUseTLS");
const QString INMailSettings::kUseAuthKey = QStringLiteral("INMailUseAuth");
const QString INMailSettings::kUsernameKey = QStringLiteral("INMailUsername");
const QString INMailSettings::kPasswordKey = QStringLiteral("INMailUsePassword");
const QString INMailSettings::kFromNameKey = QStringLiteral("INMailFromName");
const QString INMailSettings::kFromEmailKey = QStringLiteral("INMailFromEmail");

namespace {

// The parameter as a non-empty text, or an empty string.
QString text(const INDocumentParams &params, const QString &key)
{
    const QVariant value = params.valueForKey(key);
    // Only a value stored as a string counts, so a number kept under a text key reads as empty and
    // makes read() fail.
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

bool flag(const INDocumentParams &params, const QString &key)
{
    const QVariant value = params.valueForKey(key);
    // A missing or null value reads as off rather than as whatever the conversion would give.
    return value.isValid() && !value.isNull() && value.toBool();
}

} // namespace

bool INMailSettings::read(INDocumentParams &params, INMailPasswordStore &passwords)
{
    host = text(params, kHostKey).trimmed();
    if (host.isEmpty())
        return false;
    fromName = text(params, kFromNameKey);
    if (fromName.isEmpty())
        return false;
    fromEmail = text(params, kFromEmailKey).trimmed();
    if (fromEmail.isEmpty())
        return false;
    const QVariant portValue = params.valueForKey(kPortKey);
    bool isNumber = false;
    // A null port leaves isNumber false and is refused. "587" converts to 587 and passes, while
    // "0", "70000" or "abc" are refused.
    port = portValue.isNull() ? 0 : portValue.toInt(&isNumber);
    if (!isNumber || port < 1 || port > 65535)
        return false;
    useTLS = flag(params, kUseTLSKey);
    useAuth = flag(params, kUseAuthKey);
    username = text(params, kUsernameKey);
    // Cleared before the early return, so a reused settings value keeps no earlier password once
    // authentication is off.
    password.clear();
    if (!useAuth)
        return true;
    if (username.isEmpty())
        return false;

    const QString storedInClear = text(params, kPasswordKey);
    if (!storedInClear.isEmpty()) {
        Error error;
        // The clear-text parameter is removed only after the store has accepted the password.
        if (passwords.setPassword(host, username, storedInClear, &error)) {
            params.setValueForKey(QVariant(), kPasswordKey);
            MailLog::info(QStringLiteral("The SMTP password of %1 moved out of the database.").arg(host));
        } else {
            MailLog::error(QStringLiteral("Error: %1").arg(error.toString()));
            // When the store refuses it, this message still uses the old password, and the
            // parameter stays, so the next read tries the move again.
            password = storedInClear;
            return true;
        }
    }
    // With authentication on but nothing kept for this server and user, read() returns false.
    password = passwords.password(host, username);
    return !password.isEmpty();
}
