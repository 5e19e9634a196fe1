/*
 * Stores a catalogue outlet's object key path and name, and writes both to and reads both from a
 * keyed archive.
 */
#include "Layout/Placeholders/ILPlaceholderCatalogScriptObjectOutlet.h"

#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Archive/KeyedUnarchiver.h"

const QString ILPlaceholderCatalogScriptObjectOutlet::kClassName
    = QStringLiteral("ILPlaceholderCatalogScriptObjectOutlet");

ILPlaceholderCatalogScriptObjectOutlet::ILPlaceholderCatalogScriptObjectOutlet(const QString &objectKeyPath,
                                                                               const QString &name)
    : m_objectKeyPath(objectKeyPath)
    , m_name(name)
{ }

// The keys read here must match those written in encodeWithCoder, or archived outlets no longer
// read back the values that were written.
ILPlaceholderCatalogScriptObjectOutlet::ILPlaceholderCatalogScriptObjectOutlet(KeyedUnarchiver &unarchiver)
    : m_objectKeyPath(unarchiver.decodeString(QStringLiteral("objectKeyPath")))
    , m_name(unarchiver.decodeString(QStringLiteral("name")))
{ }

void ILPlaceholderCatalogScriptObjectOutlet::encodeWithCoder(KeyedArchiver &archiver) const
{
    archiver.encodeString(m_objectKeyPath, QStringLiteral("objectKeyPath"));
    archiver.encodeString(m_name, QStringLiteral("name"));
}
