// A catalogue article or service: its net price and the gross price its item group's tax group gives
// it, and its stock on hand. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOAttributedEntity.h"

#include <optional>

class KeyValueCoding;
class MOCategory;
class MOClientGroup;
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

    // --- Rules ----------------------------------------------------------------------------------------
    // Refused while document lines use the item.
    bool canDelete(Error *error) const override;

    // The price with the taxes of the item group's tax group's rule for the client group (made when the
    // pair has none), each tax and the sum rounded to the price currency's rounding unit; none without a
    // price.
    std::optional<Decimal> grossForClientGroup(MOClientGroup *clientGroup) const;
    // Sets the net price inside the gross under that rule (none clears the price).
    void setGrossForClientGroup(const std::optional<Decimal> &gross, MOClientGroup *clientGroup);
    // The two above for the database's default client group.
    std::optional<Decimal> grossPrice() const;
    void setGrossPrice(const std::optional<Decimal> &gross);

    // The colour label by name ("white" … "gray"); an unknown name stores white.
    QString labelColorName() const;
    void setLabelColorName(const QString &name);
    // The price currency's formatter (else the default currency's) with up to 10 fraction digits.
    std::unique_ptr<DecimalFormatter> numberFormatter() const override;
    // The price rules ascending by their order.
    QList<MOPriceRule *> orderedPriceRules() const;

    // Stock: the sum of the movements, the quantity on sent documents that take goods out of stock, what
    // is left, and what is left valued at the price, the cost price and the gross price (a missing price
    // values it at 0).
    Decimal sumOfStock() const;
    Decimal sumOfSoldItems() const;
    Decimal sumOfAvailableItemsInStock() const;
    Decimal totalPriceOfAvailableItemsInStock() const;
    Decimal totalCostPriceOfAvailableItemsInStock() const;
    Decimal totalGrossPriceOfAvailableItemsInStock() const;
    // What is left, kept in the row ("keptStockLeft") so that the inventory filters and sorts by it in the
    // store: nil where unknown. Set by the save that moves it (Derived/INKeptStock), never by undo.
    std::optional<Decimal> keptStockLeft() const;
    void keepStockLeft(const std::optional<Decimal> &value);
    // The items whose kept stock an unsaved change may have moved (INKeptStock::storedItemsReached).
    std::optional<QSet<qint64>> rowsUnsavedChangesReach(ManagedObjectContext &context) const override;

    // Views (INMultiplierProxy.h): amounts times the quantity in stock; in the base currency (1 / the
    // currency's exchange rate, a rate of 0 or none counting as 1).
    KeyValueCoding *available() const;
    KeyValueCoding *native() const;

    const INComputedKeyTable *computedKeys() const override;
};
