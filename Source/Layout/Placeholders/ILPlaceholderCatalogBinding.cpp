/*
 * Stores a binding's object key path and type and archives both under "objectKeyPath" and "type".
 * It also joins them with a placeholder's own paths into the path that placeholder reads.
 */
#include "Layout/Placeholders/ILPlaceholderCatalogBinding.h"

#include "Layout/Placeholders/ILPlaceholder.h"
#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Archive/KeyedUnarchiver.h"

const QString ILPlaceholderCatalogBinding::kClassName = QStringLiteral("ILPlaceholderCatalogBinding");

ILPlaceholderCatalogBinding::ILPlaceholderCatalogBinding(const QString &objectKeyPath, const QString &type)
    : m_objectKeyPath(objectKeyPath)
    , m_type(type)
{ }

ILPlaceholderCatalogBinding::ILPlaceholderCatalogBinding(KeyedUnarchiver &unarchiver)
    : m_objectKeyPath(unarchiver.decodeString(QStringLiteral("objectKeyPath")))
    , m_type(unarchiver.decodeString(QStringLiteral("type")))
{ }

QString ILPlaceholderCatalogBinding::fullPathForPlaceholder(const ILPlaceholder &placeholder) const
{
    // For a binding "client" and key path "name" the result is "client.name"; if the placeholder's
    // own object is "owner" it is "owner.name"; with an empty key path it is "client" alone.
    const QString object = !placeholder.objectKeyPath().isEmpty() ? placeholder.objectKeyPath() : m_objectKeyPath;
    const QString &keyPath = placeholder.keyPath();
    if (object.isEmpty())
        return keyPath.isEmpty() ? QStringLiteral("self") : keyPath;
    return keyPath.isEmpty() ? object : object + QLatin1Char('.') + keyPath;
}

void ILPlaceholderCatalogBinding::encodeWithCoder(KeyedArchiver &archiver) const
{
    archiver.encodeString(m_objectKeyPath, QStringLiteral("objectKeyPath"));
    archiver.encodeString(m_type, QStringLiteral("type"));
}
