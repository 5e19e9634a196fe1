// A custom field of one context (an entity or a document type). Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOBase.h"

class ManagedObjectContext;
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

    // --- Rules ----------------------------------------------------------------------------------------
    // Whether the field is the application's own: names beginning with "@" are never shown to the user
    // nor offered for import.
    bool isInternal() const;
    // The fields of an attribute context that users see and fill, in their order: internal fields left
    // out, and with `VisibleOnly` the hidden ones too.
    enum class Shown { VisibleOnly, All };
    static QList<MOAttribute *> userAttributes(ManagedObjectContext &context, const QString &attributeContext,
                                               Shown shown = Shown::VisibleOnly);
};
