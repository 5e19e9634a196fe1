// Custom fields of a record, read and written by the field's name. The records that carry custom fields
// (MOAttributedEntity and its entities) answer it beside KeyValueCoding; custom-field placeholders read
// through it, and scripts reach it as getCF and setCF. Thread rules are those of the record.
#pragma once

#include <QString>
#include <QVariant>

class AttributeValueCoding
{
public:
    virtual ~AttributeValueCoding() = default;

    // The record's value for the named field, else the field's default value; null when the record's
    // context has no such field.
    virtual QVariant valueForAttributeName(const QString &name) const = 0;
    // Stores the value when a field of that name exists; a name that names no field stores nothing.
    virtual void setValueForAttributeName(const QVariant &value, const QString &name) = 0;
};
