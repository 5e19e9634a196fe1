/*
 * Holds a menu group's name, its bindings and its subgroups, and writes them to the archive and
 * reads them back under "name", "bindings" and "subgroups".
 */
#include "Layout/Placeholders/ILPlaceholderCatalogGroup.h"

#include "Platform/Archive/KeyedArchiver.h"
#include "Platform/Archive/KeyedUnarchiver.h"

const QString ILPlaceholderCatalogGroup::kClassName = QStringLiteral("ILPlaceholderCatalogGroup");

ILPlaceholderCatalogGroup::ILPlaceholderCatalogGroup(const QString &name)
    : m_name(name)
{ }

// Subgroups decode through this same constructor, so groups nest as deeply as the archive holds.
ILPlaceholderCatalogGroup::ILPlaceholderCatalogGroup(KeyedUnarchiver &unarchiver)
    : m_name(unarchiver.decodeString(QStringLiteral("name")))
    , m_bindings(unarchiver.decodeArrayOfObjects<ILPlaceholderCatalogBinding>(QStringLiteral("bindings")))
    , m_subgroups(unarchiver.decodeArrayOfObjects<ILPlaceholderCatalogGroup>(QStringLiteral("subgroups")))
{ }

void ILPlaceholderCatalogGroup::encodeWithCoder(KeyedArchiver &archiver) const
{
    archiver.encodeString(m_name, QStringLiteral("name"));
    archiver.encodeArrayOfObjects(m_bindings, QStringLiteral("bindings"));
    archiver.encodeArrayOfObjects(m_subgroups, QStringLiteral("subgroups"));
}
