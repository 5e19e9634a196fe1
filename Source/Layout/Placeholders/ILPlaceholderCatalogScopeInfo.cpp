/*
 * Holds one scope's name, its menu groups and its script object outlets, and archives them under
 * "scope", "groups" and "scriptObjectOutlets".
 */
#include "Layout/Placeholders/ILPlaceholderCatalogScopeInfo.h"

#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Archive/KeyedUnarchiver.h"

const QString ILPlaceholderCatalogScopeInfo::kClassName = QStringLiteral("ILPlaceholderCatalogScopeInfo");

ILPlaceholderCatalogScopeInfo::ILPlaceholderCatalogScopeInfo(const QString &scope)
    : m_scope(scope)
{ }

// Each group decodes its own bindings and subgroups in turn, so a whole scope tree comes from this
// one call.
ILPlaceholderCatalogScopeInfo::ILPlaceholderCatalogScopeInfo(KeyedUnarchiver &unarchiver)
    : m_scope(unarchiver.decodeString(QStringLiteral("scope")))
    , m_groups(unarchiver.decodeArrayOfObjects<ILPlaceholderCatalogGroup>(QStringLiteral("groups")))
    , m_scriptObjectOutlets(unarchiver.decodeArrayOfObjects<ILPlaceholderCatalogScriptObjectOutlet>(
          QStringLiteral("scriptObjectOutlets")))
{ }

void ILPlaceholderCatalogScopeInfo::encodeWithCoder(KeyedArchiver &archiver) const
{
    // The keys match those the decoding constructor reads, so an encoded scope info decodes back
    // with the same three members.
    archiver.encodeString(m_scope, QStringLiteral("scope"));
    archiver.encodeArrayOfObjects(m_groups, QStringLiteral("groups"));
    archiver.encodeArrayOfObjects(m_scriptObjectOutlets, QStringLiteral("scriptObjectOutlets"));
}
