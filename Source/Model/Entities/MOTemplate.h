// A named set of line items to insert into documents. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOBase.h"

class MOLineItem;

class MOTemplate : public MOBase
{
public:
    static constexpr const char *kEntityName = "Template";

    // Attributes
    QString name() const;
    void setName(const QString &value);

    // Relationships
    QList<MOLineItem *> lineItems() const;
    void addToLineItems(MOLineItem *object);
    void removeFromLineItems(MOLineItem *object);

    // The lines ascending by their order, as they go into a document.
    QList<MOLineItem *> orderedLineItems() const;

    const INComputedKeyTable *computedKeys() const override;
};
