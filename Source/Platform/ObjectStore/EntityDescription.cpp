#include "Platform/ObjectStore/EntityDescription.h"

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
    return relationship ? propertyIndex(relationship->name) : -1;
}
