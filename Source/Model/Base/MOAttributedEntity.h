// The base of the entities that carry custom fields (documents, lines, clients, items, projects, the
// store owner): each record holds its own values for the fields defined for its attribute context, and
// is stamped with its creation date when inserted. Field names and contexts match exactly. Custom fields
// are also reachable by name through AttributeValueCoding (scripts' getCF and setCF, custom-field
// placeholders). Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOBase.h"
#include "Model/Scripting/AttributeValueCoding.h"

class MOAttribute;
class MOAttributeValue;

class MOAttributedEntity : public MOBase, public AttributeValueCoding
{
public:
    static constexpr const char *kEntityName = "AttributedEntity";

    QDateTime creationDate() const;
    void setCreationDate(const QDateTime &value);
    QList<MOAttributeValue *> attributeValues() const;
    void addToAttributeValues(MOAttributeValue *value);
    void removeFromAttributeValues(MOAttributeValue *value);

    // Which custom fields the record has: by default its entity name.
    virtual QString attributeContext() const;

    // The field of this name in the record's context (the last fetched should there be several); a new
    // one when there is none and `createIfAbsent` says so.
    MOAttribute *attributeForName(const QString &name, bool createIfAbsent);
    MOAttribute *insertAttributeWithName(const QString &name);
    // The record's value object for the field; a new one when there is none and `createIfAbsent` says so.
    MOAttributeValue *attributeValueForAttribute(MOAttribute *attribute, bool createIfAbsent);
    // The field by name, then its value object, each created only when `createIfAbsent` says so; null
    // when there is no field.
    MOAttributeValue *attributeValueForName(const QString &name, bool createIfAbsent);

    // The record's value of the named field when set, else the field's default value (a string, or null
    // when the field has none); null when no such field exists. Creates nothing.
    QVariant valueForAttributeName(const QString &name) const override;
    // Stores the value, as text, when a field of that name exists in the record's context; creates the
    // value object when needed but never a field. Null clears the record's value, so the field's default
    // shows again.
    void setValueForAttributeName(const QVariant &value, const QString &name) override;

    // Stamps the creation date after the inherited behaviour.
    void awakeFromInsert() override;

private:
    MOAttribute *existingAttributeForName(const QString &name) const;
    MOAttributeValue *existingValueForAttribute(const MOAttribute *attribute) const;
};
