#include "Platform/ObjectStore/EntityDescription.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The length and four characters of a name: the names of one entity differ there (qHash reads every
// character and cost as much as the rest of a value read by key); probing settles the rest.
std::size_t nameHash(QStringView name)
{
    const qsizetype size = name.size();
    if (size == 0)
        return 0;
    std::size_t hash = std::size_t(size);
    for (const qsizetype at : { qsizetype(0), size / 3, size / 2, size - 1 })
        hash = hash * 31 + name[at].unicode();
    return std::size_t((quint64(hash) * 0x9E3779B97F4A7C15ULL) >> 32);
}

} // namespace

int EntityDescription::propertyIndex(const QString &name) const
{
    if (m_names.empty())
        return -1;
    const std::size_t mask = m_names.size() - 1;
    for (std::size_t slot = nameHash(name) & mask;; slot = (slot + 1) & mask) {
        const auto &[entryName, index] = m_names[slot];
        // Lengths first: most names met while probing differ there.
        if (index < 0
            || (entryName.size() == name.size()
                && std::memcmp(entryName.constData(), name.constData(), std::size_t(name.size()) * sizeof(QChar)) == 0))
            return index;
    }
}

void EntityDescription::buildNameTable()
{
    m_names.assign(std::bit_ceil(std::size_t(m_indexes.size()) * 2 + 1), { QString(), -1 });
    const std::size_t mask = m_names.size() - 1;
    for (auto it = m_indexes.cbegin(); it != m_indexes.cend(); ++it) {
        std::size_t slot = nameHash(it.key()) & mask;
        while (m_names[slot].second >= 0)
            slot = (slot + 1) & mask;
        m_names[slot] = { it.key(), it.value() };
    }
}

bool EntityDescription::isKindOf(const EntityDescription *other) const
{
    for (const EntityDescription *entity = this; entity; entity = entity->m_parent) {
        if (entity == other)
            return true;
    }
    return false;
}

const AttributeDescription *EntityDescription::attribute(const QString &name) const
{
    return attributeAt(propertyIndex(name));
}

const RelationshipDescription *EntityDescription::relationship(const QString &name) const
{
    return relationshipAt(propertyIndex(name));
}

const AttributeDescription *EntityDescription::attributeAt(int index) const
{
    return index >= 0 && index < attributeCount() ? m_attributes[std::size_t(index)] : nullptr;
}

const RelationshipDescription *EntityDescription::relationshipAt(int index) const
{
    const int relationshipIndex = index - attributeCount();
    if (relationshipIndex < 0 || relationshipIndex >= int(m_relationships.size()))
        return nullptr;
    return m_relationships[std::size_t(relationshipIndex)];
}

int EntityDescription::indexOf(const RelationshipDescription *relationship) const
{
    if (!relationship)
        return -1;
    // Found by address among a few, without hashing the name: every edge an import makes asks for both
    // sides. Inherited relationships are the parent's own declarations, so they are found here too; one of
    // another entity that only shares the name is found by its name, as before.
    const auto found = std::find(m_relationships.cbegin(), m_relationships.cend(), relationship);
    if (found != m_relationships.cend())
        return attributeCount() + int(found - m_relationships.cbegin());
    return propertyIndex(relationship->name);
}
