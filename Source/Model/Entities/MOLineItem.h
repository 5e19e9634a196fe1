// One line of a document or template: item, note, title, subtotal, page break, additional cost, with its
// amounts (quantity × price, line discount, total rounded as its document rounds), its share of the
// document discount and its tax. Only item and additional-cost lines carry amounts into the document's
// sums; a subtotal line shows the item lines since the previous subtotal. Owned by its context; used on
// the context's thread.
#pragma once

#include "Model/Base/MOAttributedEntity.h"

#include <optional>

class INComputedKeyTable;
class MOEntry;
class MOItem;
class MOItemGroup;
class MOPriceRule;
class MOStock;
class MOTemplate;
class MOUnit;

class MOLineItem : public MOAttributedEntity
{
public:
    static constexpr const char *kEntityName = "LineItem";

    // The line types.
    static const QString kItem; // "Item"
    static const QString kNote; // "Note"
    static const QString kTitle; // "Title"
    static const QString kSubtotal; // "Subtotal"
    static const QString kPagebreak; // "Pagebreak"
    static const QString kAdditionalCost; // "AdditionalCost"
    // Whether the string is one of the six types, exactly.
    static bool isValidLineItemType(const QString &type);
    // The lines ascending by their order; lines of equal order keep their place.
    static QList<MOLineItem *> sortedByOrder(QList<MOLineItem *> lines);

    // Attributes. Price, quantities, discount rate and order are set through undoable setters: each is one
    // undo step that also refreshes every subtotal line of the document, and undo calls the same setter
    // with the previous value.
    QString type() const;
    void setType(const QString &value);
    int order() const;
    void setOrder(int value);
    // Gives each line its new order (orders[i] to lines[i]) as one change: one undo step that restores
    // every previous order, one refresh of the subtotal lines of each document touched. Renumbering a
    // long document this way costs one pass, not one pass per line.
    static void setOrders(const QList<MOLineItem *> &lines, const QList<int> &orders);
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

    // --- Amounts (none where a factor is missing) -----------------------------------------------------
    // quantity1, times quantity2 when the line uses a second quantity that is set; none without quantity1.
    std::optional<Decimal> combinedQuantity() const;
    // The combined quantity of a line with a price; none without a price.
    std::optional<Decimal> quantity() const;
    // unit3 for a line with two quantities, else unit1.
    MOUnit *unit() const;
    // Zero without a price or for a zero price; else quantity × price (none without quantity1).
    std::optional<Decimal> subtotal() const;
    // subtotal × discountRate / 100; zero without a discount rate.
    std::optional<Decimal> discount() const;
    // subtotal − discount, rounded by the document's rounding unit when it has one that is not zero.
    std::optional<Decimal> total() const;
    // The same rounded by `unit`, the document's rounding unit as its caller read it once for all its lines.
    std::optional<Decimal> totalRoundedBy(const std::optional<Decimal> &unit) const;
    // Zero without a cost price or for a zero one; else quantity × costPrice (none without a quantity).
    std::optional<Decimal> cost() const;
    // An item line's share of the document discount; zero for other types and without a document.
    std::optional<Decimal> entryDiscount() const;
    // The document's tax on (total − entryDiscount) for item and additional-cost lines, zero for other
    // types; none without a document.
    std::optional<Decimal> tax() const;
    // On a subtotal line: the totals of the item lines above it back to the previous subtotal line.
    Decimal sumOfPreviousTotals() const;
    // An item line's number among the document's item lines (1 for the first); none for other types.
    std::optional<int> position() const;

    // The document currency's formatter; with a document rounding unit of its own, as many fraction
    // digits as that unit has.
    std::unique_ptr<DecimalFormatter> numberFormatter() const override;

    // --- Quantities as text ---------------------------------------------------------------------------
    // The unit's text of the quantity (its format, MOUnit::resolvedFormatWithQuantity); the units' shared
    // number formatter's without a unit; empty without a quantity.
    static QString formattedQuantityWithUnit(const std::optional<Decimal> &quantity, const MOUnit *unit);
    // quantity1 with unit1; quantity2 with unit2.
    QString formattedQuantity1() const;
    QString formattedQuantity2() const;
    // A one-quantity line: formattedQuantity1. With a second quantity: "<first> x <second>" when unit3
    // formats combined, else the product of the quantities with unit3.
    QString formattedQuantity() const;
    // The name of the line's unit for its quantity (the plural above 1).
    QString unitString() const;

    // --- Price rules ----------------------------------------------------------------------------------
    // The first rule of the line's item, in the rules' order, whose condition the line meets; null when
    // none does or the line has no item. A condition that cannot be read is logged and matches nothing.
    MOPriceRule *conformingPriceRule() const;
    // A rule with action type 0 sets the price to its amount (undoable); other rules do nothing.
    void applyPriceRule(const MOPriceRule *rule);

    // Announces a change of "sumOfPreviousTotals" on every subtotal line of the document.
    void invalidateTotalPricesOfSubtotals();

    const INComputedKeyTable *computedKeys() const override;

    // --- Detached lines -------------------------------------------------------------------------------
    // A line taken out of its document with no undo step to bring it back is marked so; if it still
    // belongs to neither a document nor a template when its context saves, it is deleted then, rather
    // than left in the store where nothing reaches it (INEntryLineItemController).
    void setDeletesWhenDetachedAtSave(bool value) { m_deletesWhenDetachedAtSave = value; }
    bool deletesWhenDetachedAtSave() const { return m_deletesWhenDetachedAtSave; }
    void willSave() override;

private:
    void setValueRefreshingSubtotals(const QVariant &value, const QString &key, const UndoAction &undoAction);
    bool carriesAmounts() const;
    // Zero for a zero or missing unit amount, else quantity × the amount (none without a quantity). With
    // the price as read already: the lines of every document saved are totalled, each value read once.
    std::optional<Decimal> quantityTimes(const std::optional<Decimal> &unitAmount) const;
    std::optional<Decimal> quantityTimes(const std::optional<Decimal> &unitAmount,
                                         const std::optional<Decimal> &unitPrice) const;
    // The discount of a subtotal at the line's discount rate.
    std::optional<Decimal> discountOf(const std::optional<Decimal> &amount) const;

    bool m_deletesWhenDetachedAtSave = false;
};
