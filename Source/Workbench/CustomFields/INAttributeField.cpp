/*
 * Reads and writes one attribute's value on one entity through attributeValueForAttribute, passing
 * false so that reading and the unchanged check never make a value record, and true only when a
 * differing value is stored. With either pointer null, every accessor returns an empty string and
 * setValue returns false.
 */
#include "Workbench/CustomFields/INAttributeField.h"

#include "Model/Base/MOAttributedEntity.h"
#include "Model/Entities/MOAttribute.h"
#include "Model/Entities/MOAttributeValue.h"

INAttributeField::INAttributeField(MOAttribute *attribute, MOAttributedEntity *attributedEntity)
    : m_attribute(attribute)
    , m_attributedEntity(attributedEntity)
{ }

QString INAttributeField::name() const
{
    return m_attribute ? m_attribute->name() : QString();
}

QString INAttributeField::value() const
{
    if (!m_attribute || !m_attributedEntity)
        return {};
    const MOAttributeValue *record = m_attributedEntity->attributeValueForAttribute(m_attribute, false);
    return record ? record->value() : QString();
}

bool INAttributeField::setValue(const QString &value)
{
    if (!m_attribute || !m_attributedEntity)
        return false;
    MOAttributeValue *record = m_attributedEntity->attributeValueForAttribute(m_attribute, false);
    // Unchanged means equal to the record's value, or an empty text when there is no record, so
    // clearing a field that never had a value makes no record.
    if (record ? record->value() == value : value.isEmpty())
        return false;
    if (!record)
        record = m_attributedEntity->attributeValueForAttribute(m_attribute, true);
    record->setValue(value);
    return true;
}

QString INAttributeField::placeholder() const
{
    return m_attribute ? m_attribute->defaultValue() : QString();
}
