/*
 * Wraps a QVariantMap with will/did-change notifications around every change, so bindings follow
 * its keys. Both factory paths read through readDictionary, which accepts only a top-level
 * dictionary. setValues compares old and new contents key by key, so only changed keys notify
 * their observers.
 */
#include "ViewsAndControls/Bindings/ObservableDictionary.h"

#include "Platform/Archive/PropertyList.h"
#include "Platform/KeyValue/ValueComparison.h"

#include <QSet>

#include <optional>

ObservableDictionary::ObservableDictionary(QVariantMap values)
    : m_values(std::move(values))
{ }

namespace {

std::optional<QVariantMap> readDictionary(const QString &path, Error *error)
{
    Error readError;
    const QVariant read = PropertyList::readFile(path, &readError);
    // A file that reads but holds another type gets its own error; a failed read passes on the
    // reader's error.
    if (read.typeId() != QMetaType::QVariantMap) {
        if (error)
            *error = read.isValid() ? Error(QStringLiteral("com.morvanta.Ambrel.ErrorDomain"), 1000,
                                            QStringLiteral("The file “%1” holds no dictionary.").arg(path))
                                    : readError;
        return std::nullopt;
    }
    return read.toMap();
}

} // namespace

std::unique_ptr<ObservableDictionary> ObservableDictionary::fromPropertyList(const QString &path, Error *error)
{
    const std::optional<QVariantMap> values = readDictionary(path, error);
    return values ? std::make_unique<ObservableDictionary>(*values) : nullptr;
}

bool ObservableDictionary::setIBPlistFileName(const QString &fileName, Error *error)
{
    // The ":/" prefix makes the name a Qt resource path.
    const std::optional<QVariantMap> values = readDictionary(QStringLiteral(":/") + fileName, error);
    if (values)
        setValues(*values);
    return values.has_value();
}

QVariant ObservableDictionary::valueForKey(const QString &key) const
{
    return m_values.value(key);
}

void ObservableDictionary::setValueForKey(const QVariant &value, const QString &key)
{
    willChangeValueForKey(key);
    // An invalid value removes the key, so a later valueForKey() returns an invalid variant again.
    if (value.isValid())
        m_values.insert(key, value);
    else
        m_values.remove(key);
    didChangeValueForKey(key);
}

void ObservableDictionary::setValues(const QVariantMap &values)
{
    // The union of old and new keys: keys missing from the new map read as invalid and are
    // removed, and equal values send no notification.
    QSet<QString> keys(m_values.keyBegin(), m_values.keyEnd());
    for (auto it = values.keyBegin(); it != values.keyEnd(); ++it)
        keys.insert(*it);
    for (const QString &key : keys) {
        if (!ValueComparison::isEqual(m_values.value(key), values.value(key)))
            setValueForKey(values.value(key), key);
    }
}
