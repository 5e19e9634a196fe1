// The user's settings: values stored through QSettings, and beneath them a registration domain of
// defaults (loaded from the default-settings resource at start-up) that answers for keys never stored.
// Changes reach the file on a thread of their own a moment after they are made (the file is written
// whole and flushed to the disk, which under load takes from milliseconds to seconds): the thread that
// changed them does not wait for the disk. The standard instance is made on first use; every method is
// safe from any thread.
#pragma once

#include "Platform/Core/Error.h"

#include <QHash>
#include <QString>
#include <QVariant>

#include <memory>
#include <mutex>

class QSettings;

class UserDefaults
{
public:
    static constexpr const char *kDefaultSettingsResource = ":/Defaults/DefaultSettings.json";

    // Uses `settings` as the stored domain (tests pass an INI file in a temporary folder).
    explicit UserDefaults(std::unique_ptr<QSettings> settings);
    ~UserDefaults();
    UserDefaults(const UserDefaults &) = delete;
    UserDefaults &operator=(const UserDefaults &) = delete;

    // The application's settings (QSettings of the organisation and application name, which main()
    // sets before the first call).
    static UserDefaults &standard();

    // Merges `defaults` into the registration domain; later registrations win per key.
    void registerDefaults(const QVariantMap &defaults);
    // Registers the JSON object in the resource (or file) at `path`. A missing or malformed file is an
    // error and registers nothing.
    bool registerDefaultsFromFile(const QString &path = QString::fromLatin1(kDefaultSettingsResource),
                                  Error *error = nullptr);
    QVariantMap registeredDefaults() const;

    // The stored value, else the registered one, else null. Numbers and booleans read back from the
    // settings file come as text, and a list of one item as the item; the typed accessors below read
    // them as what they were.
    QVariant value(const QString &key) const;
    // Whether the user's settings hold a value of their own for the key.
    bool hasStoredValue(const QString &key) const;
    void setValue(const QVariant &value, const QString &key);
    void removeValue(const QString &key);

    QString stringValue(const QString &key) const;
    bool boolValue(const QString &key) const;
    qint64 integerValue(const QString &key) const;
    QVariantList arrayValue(const QString &key) const;
    QVariantMap dictionaryValue(const QString &key) const;

    // Volatile domains: named dictionaries that live only as long as the process, never written to
    // disk (a switch that must start off at every launch). An unknown name gives an empty dictionary.
    QVariantMap volatileDomainForName(const QString &name) const;
    // Replaces the whole domain of that name.
    void setVolatileDomain(const QVariantMap &domain, const QString &name);

    // Writes pending changes to disk now, on the calling thread; false when the settings could not be
    // written.
    bool synchronize();
    // The file the stored values are written to.
    QString fileName() const;

private:
    class Writer;

    mutable std::mutex m_mutex;
    std::unique_ptr<QSettings> m_settings;
    // Takes the settings' own request to write their changes and writes them on its queue.
    std::unique_ptr<Writer> m_writer;
    QVariantMap m_registered;
    QHash<QString, QVariantMap> m_volatileDomains;
};
