#include "Platform/Foundation/UserDefaults.h"

#include "Platform/Dispatch/DispatchQueue.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>

// QSettings writes its changes when the event loop of its thread next turns, through an update request
// it posts to itself. The writer takes that request and writes on its serial queue instead, under the
// defaults' lock; a change made meanwhile asks again once that write is done.
class UserDefaults::Writer : public QObject
{
public:
    explicit Writer(UserDefaults &defaults)
        : m_defaults(defaults)
        , m_queue(DispatchQueue::createSerial("ambrel.user-defaults.write"))
    {
        defaults.m_settings->installEventFilter(this);
    }

    ~Writer() override
    {
        // The writes asked for are done before the settings go (which write what is left).
        m_queue->sync([] {});
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::UpdateRequest)
            return QObject::eventFilter(watched, event);
        m_queue->async([&defaults = m_defaults] {
            std::lock_guard lock(defaults.m_mutex);
            defaults.m_settings->sync();
        });
        return true;
    }

private:
    UserDefaults &m_defaults;
    std::shared_ptr<DispatchQueue> m_queue;
};

UserDefaults::UserDefaults(std::unique_ptr<QSettings> settings)
    : m_settings(std::move(settings))
    , m_writer(std::make_unique<Writer>(*this))
{
}

UserDefaults::~UserDefaults()
{
    m_writer.reset();
}

UserDefaults &UserDefaults::standard()
{
    static UserDefaults defaults(std::make_unique<QSettings>());
    return defaults;
}

void UserDefaults::registerDefaults(const QVariantMap &defaults)
{
    std::lock_guard lock(m_mutex);
    m_registered.insert(defaults);
}

bool UserDefaults::registerDefaultsFromFile(const QString &path, Error *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Error::set(error, Error::kAppDomain, Error::kAppCode,
                          QStringLiteral("The default settings could not be read."),
                          {{Error::kFilePathKey, path}});
    }
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &parseError);
    if (parseError.error != QJsonParseError::NoError || !document.isObject()) {
        return Error::set(error, Error::kAppDomain, Error::kAppCode,
                          QStringLiteral("The default settings are damaged."),
                          {{Error::kFilePathKey, path}, {QStringLiteral("reason"), parseError.errorString()}});
    }
    registerDefaults(document.object().toVariantMap());
    return true;
}

QVariantMap UserDefaults::registeredDefaults() const
{
    std::lock_guard lock(m_mutex);
    return m_registered;
}

QVariantMap UserDefaults::volatileDomainForName(const QString &name) const
{
    std::lock_guard lock(m_mutex);
    return m_volatileDomains.value(name);
}

void UserDefaults::setVolatileDomain(const QVariantMap &domain, const QString &name)
{
    std::lock_guard lock(m_mutex);
    m_volatileDomains.insert(name, domain);
}

QVariant UserDefaults::value(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    if (m_settings->contains(key))
        return m_settings->value(key);
    return m_registered.value(key);
}

bool UserDefaults::hasStoredValue(const QString &key) const
{
    std::lock_guard lock(m_mutex);
    return m_settings->contains(key);
}

void UserDefaults::setValue(const QVariant &value, const QString &key)
{
    std::lock_guard lock(m_mutex);
    // A value stored as it stands changes nothing: the settings would write their whole file again (a
    // window stores its node, its order and its frame each time).
    const bool stored = m_settings->contains(key);
    if (stored && value.isValid() && m_settings->value(key) == value)
        return;
    // Storing null removes the user's value, so that the registered default shows through again.
    if (value.isValid())
        m_settings->setValue(key, value);
    else if (stored)
        m_settings->remove(key);
}

void UserDefaults::removeValue(const QString &key)
{
    setValue(QVariant(), key);
}

QString UserDefaults::stringValue(const QString &key) const
{
    const QVariant stored = value(key);
    return stored.canConvert<QString>() ? stored.toString() : QString();
}

bool UserDefaults::boolValue(const QString &key) const
{
    const QVariant stored = value(key);
    // INI files give strings back: "true"/"false" as well as numbers.
    if (stored.typeId() == QMetaType::QString)
        return stored.toString() == QLatin1String("true") || stored.toString().toLongLong() != 0;
    return stored.toBool();
}

qint64 UserDefaults::integerValue(const QString &key) const
{
    return value(key).toLongLong();
}

QVariantList UserDefaults::arrayValue(const QString &key) const
{
    const QVariant stored = value(key);
    if (stored.typeId() == QMetaType::QVariantList || stored.typeId() == QMetaType::QStringList)
        return stored.toList();
    // The settings file writes a list of one item as the item alone, and reads it back so.
    if (stored.isValid() && hasStoredValue(key))
        return { stored };
    return {};
}

QVariantMap UserDefaults::dictionaryValue(const QString &key) const
{
    const QVariant stored = value(key);
    return stored.typeId() == QMetaType::QVariantMap ? stored.toMap() : QVariantMap();
}

bool UserDefaults::synchronize()
{
    std::lock_guard lock(m_mutex);
    m_settings->sync();
    return m_settings->status() == QSettings::NoError;
}

QString UserDefaults::fileName() const
{
    std::lock_guard lock(m_mutex);
    return m_settings->fileName();
}
