// A conditional price of an item, applied to document lines. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOBase.h"

#include <optional>

class MOItem;

class MOPriceRule : public MOBase
{
public:
    static constexpr const char *kEntityName = "PriceRule";

    // Attributes
    QString name() const;
    void setName(const QString &value);
    int order() const;
    void setOrder(int value);
    QByteArray predicate() const;
    void setPredicate(const QByteArray &value);
    int actionType() const;
    void setActionType(int value);
    std::optional<Decimal> amount() const;
    void setAmount(const std::optional<Decimal> &value);
    std::optional<Decimal> discountRate() const;
    void setDiscountRate(const std::optional<Decimal> &value);

    // Relationships
    MOItem *item() const;
    void setItem(MOItem *object);
};
