// A stock movement of an item. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOBase.h"

#include <optional>

class MOClient;
class MOItem;
class MOLineItem;

class MOStock : public MOBase
{
public:
    static constexpr const char *kEntityName = "Stock";

    // Attributes
    QDateTime date() const;
    void setDate(const QDateTime &value);
    std::optional<Decimal> quantity() const;
    // One undo step; the item's stock figures follow.
    void setQuantity(const std::optional<Decimal> &value);
    QString currencyCode() const;
    void setCurrencyCode(const QString &value);

    // Relationships
    MOItem *item() const;
    void setItem(MOItem *object);
    MOClient *supplier() const;
    void setSupplier(MOClient *object);
    MOLineItem *lineItem() const;
    void setLineItem(MOLineItem *object);

    // Dates the movement now.
    void awakeFromInsert() override;
};
