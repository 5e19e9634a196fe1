// One custom field of one object as an editor row shows it: the field's name, and the object's value
// read without making a value record (none shows the field's default as a placeholder); only a first
// write makes the record. A plain value; the objects belong to their context (main thread).
#pragma once

#include <QString>

class MOAttribute;
class MOAttributedEntity;

class INAttributeField
{
public:
    INAttributeField(MOAttribute *attribute, MOAttributedEntity *attributedEntity);

    MOAttribute *attribute() const { return m_attribute; }
    MOAttributedEntity *attributedEntity() const { return m_attributedEntity; }

    QString name() const;
    // The object's own value; null when it has none.
    QString value() const;
    // Stores the value, making the object's value record when it has none; writing what is already
    // there (an empty text where there is no record) changes nothing. Whether anything changed.
    bool setValue(const QString &value);
    // What an empty editor shows: the field's default value.
    QString placeholder() const;

private:
    MOAttribute *m_attribute;
    MOAttributedEntity *m_attributedEntity;
};
