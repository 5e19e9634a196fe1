// libsecret (through GLib) comes before any Qt header: Qt's "signals" keyword would break GLib's headers.
#include <libsecret/secret.h>

#include "Mail/SecretServicePasswordStore.h"

#include "Mail/MailLog.h"

#include <QDir>
#include <QFileInfo>

namespace {

const SecretSchema *schema()
{
    // Built once and reused. The attribute list ends with a null entry, and the attribute names
    // must match those passed to the lookup, store and clear calls.
    static const SecretSchema schema = {
        SecretServicePasswordStore::kSchemaName,
        SECRET_SCHEMA_NONE,
        { { "server", SECRET_SCHEMA_ATTRIBUTE_STRING },
          { "user", SECRET_SCHEMA_ATTRIBUTE_STRING },
          { nullptr, SecretSchemaAttributeType(0) } },
        0,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    };
    return &schema;
}

// Frees the GError and keeps its text; a null error gives an empty string.
QString takeMessage(GError *error)
{
    const QString message = error ? QString::fromUtf8(error->message) : QString();
    if (error)
        g_error_free(error);
    return message;
}

bool hasSessionBus()
{
    // A bus exists if its address is set in the environment, or if the standard socket "bus" lies
    // in XDG_RUNTIME_DIR.
    if (!qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return true;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return !runtime.isEmpty() && QFileInfo::exists(QDir(runtime).filePath(QStringLiteral("bus")));
}

} // namespace

bool SecretServicePasswordStore::isAvailable()
{
    // Without a bus GLib would try to launch one; there is nothing to ask then.
    if (!hasSessionBus())
        return false;
    GError *error = nullptr;
    // Opening a session is only a probe; the service reference is released right away.
    SecretService *service = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
    if (!service) {
        MailLog::info(QStringLiteral("No secret service: %1").arg(takeMessage(error)));
        return false;
    }
    g_object_unref(service);
    return true;
}

QString SecretServicePasswordStore::password(const QString &server, const QString &user) const
{
    GError *error = nullptr;
    gchar *secret = secret_password_lookup_sync(schema(), nullptr, &error, "server", server.toUtf8().constData(),
                                                "user", user.toUtf8().constData(), nullptr);
    // A missing entry gives a null secret with no error, so only real failures are logged. Both
    // cases return an empty string.
    if (error)
        MailLog::error(
            QStringLiteral("Error: the password of %1 could not be read: %2").arg(server, takeMessage(error)));
    const QString result = secret ? QString::fromUtf8(secret) : QString();
    if (secret)
        secret_password_free(secret);
    return result;
}

bool SecretServicePasswordStore::setPassword(const QString &server, const QString &user, const QString &password,
                                             Error *error)
{
    GError *failure = nullptr;
    // An empty password deletes the entry instead of storing an empty secret.
    if (password.isEmpty()) {
        secret_password_clear_sync(schema(), nullptr, &failure, "server", server.toUtf8().constData(), "user",
                                   user.toUtf8().constData(), nullptr);
    } else {
        const QByteArray label = QStringLiteral("SMTP password for %1 on %2").arg(user, server).toUtf8();
        // The item goes into the default collection, labelled with the user and server, and keyed
        // by the same two attributes the lookup uses.
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                   password.toUtf8().constData(), nullptr, &failure, "server",
                                   server.toUtf8().constData(), "user", user.toUtf8().constData(), nullptr);
    }
    if (!failure)
        return true;
    return Error::set(
        error, Error::kAppDomain, Error::kAppCode,
        QStringLiteral("The password could not be kept in the secret service: %1").arg(takeMessage(failure)));
}
