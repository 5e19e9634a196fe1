// A catalogue article or service with its prices. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOAttributedEntity.h"

#include <optional>

class MOCategory;
class MOCurrency;
class MOItemGroup;
class MOLineItem;
class MOPriceRule;
class MOStock;
class MOUnit;

class MOItem : public MOAttributedEntity
{
public:
    static constexpr const char *kEntityName = "Item";

    // Attributes
    QString nr() const;
    void setNr(const QString &value);
    std::optional<int> counterValue() const;
    void setCounterValue(const std::optional<int> &value);
    QString title() const;
    void setTitle(const QString &value);
    QString desc() const;
    void setDesc(const QString &value);
    QString comments() const;
    void setComments(const QString &value);
    std::optional<Decimal> price() const;
    void setPrice(const std::optional<Decimal> &value);
    std::optional<Decimal> costPrice() const;
    void setCostPrice(const std::optional<Decimal> &value);
    int labelColorIndex() const;
    void setLabelColorIndex(int value);

    // Relationships
    MOCategory *category() const;
    void setCategory(MOCategory *object);
    MOUnit *unit() const;
    void setUnit(MOUnit *object);
    MOItemGroup *itemGroup() const;
    void setItemGroup(MOItemGroup *object);
    MOCurrency *currency() const;
    void setCurrency(MOCurrency *object);
    QList<MOPriceRule *> priceRules() const;
    void addToPriceRules(MOPriceRule *object);
    void removeFromPriceRules(MOPriceRule *object);
    QList<MOStock *> stocks() const;
    void addToStocks(MOStock *object);
    void removeFromStocks(MOStock *object);
    QList<MOLineItem *> lineItems() const;
    void addToLineItems(MOLineItem *object);
    void removeFromLineItems(MOLineItem *object);
};
