// One record's value of one custom field. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOBase.h"

class MOAttribute;
class MOAttributedEntity;

class MOAttributeValue : public MOBase
{
public:
    static constexpr const char *kEntityName = "AttributeValue";

    // Attributes
    QString value() const;
    void setValue(const QString &value);

    // Relationships
    MOAttribute *attribute() const;
    void setAttribute(MOAttribute *object);
    MOAttributedEntity *owner() const;
    void setOwner(MOAttributedEntity *object);
};
