// One line of a document or template: item, note, title, subtotal, page break, additional cost. Owned by its
// context; used on the context's thread.
#pragma once

#include "Model/Base/MOAttributedEntity.h"

#include <optional>

class MOEntry;
class MOItem;
class MOItemGroup;
class MOStock;
class MOTemplate;
class MOUnit;

class MOLineItem : public MOAttributedEntity
{
public:
    static constexpr const char *kEntityName = "LineItem";

    // Attributes
    QString type() const;
    void setType(const QString &value);
    int order() const;
    void setOrder(int value);
    QString title() const;
    void setTitle(const QString &value);
    QString desc() const;
    void setDesc(const QString &value);
    QString itemNr() const;
    void setItemNr(const QString &value);
    std::optional<Decimal> price() const;
    void setPrice(const std::optional<Decimal> &value);
    std::optional<Decimal> costPrice() const;
    void setCostPrice(const std::optional<Decimal> &value);
    std::optional<Decimal> quantity1() const;
    void setQuantity1(const std::optional<Decimal> &value);
    std::optional<Decimal> quantity2() const;
    void setQuantity2(const std::optional<Decimal> &value);
    bool usesSecondQuantity() const;
    void setUsesSecondQuantity(bool value);
    std::optional<Decimal> discountRate() const;
    void setDiscountRate(const std::optional<Decimal> &value);
    QDateTime actionDate() const;
    void setActionDate(const QDateTime &value);
    std::optional<Decimal> priceRate() const;
    void setPriceRate(const std::optional<Decimal> &value);
    std::optional<int> subtype() const;
    void setSubtype(const std::optional<int> &value);

    // Relationships
    MOEntry *entry() const;
    void setEntry(MOEntry *object);
    MOTemplate *lineItemTemplate() const;
    void setLineItemTemplate(MOTemplate *object);
    MOItem *item() const;
    void setItem(MOItem *object);
    MOItemGroup *itemGroup() const;
    void setItemGroup(MOItemGroup *object);
    MOUnit *unit1() const;
    void setUnit1(MOUnit *object);
    MOUnit *unit2() const;
    void setUnit2(MOUnit *object);
    MOUnit *unit3() const;
    void setUnit3(MOUnit *object);
    MOStock *stock() const;
    void setStock(MOStock *object);

    // Lines share one set of custom fields.
    QString attributeContext() const override;
};
