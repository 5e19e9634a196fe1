// A custom field of one context (an entity or a document type). Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOBase.h"

class MOAttributeValue;

class MOAttribute : public MOBase
{
public:
    static constexpr const char *kEntityName = "Attribute";

    // Attributes
    QString context() const;
    void setContext(const QString &value);
    QString name() const;
    void setName(const QString &value);
    int type() const;
    void setType(int value);
    int order() const;
    void setOrder(int value);
    bool visible() const;
    void setVisible(bool value);
    QString defaultValue() const;
    void setDefaultValue(const QString &value);

    // Relationships
    QList<MOAttributeValue *> values() const;
    void addToValues(MOAttributeValue *object);
    void removeFromValues(MOAttributeValue *object);
};
