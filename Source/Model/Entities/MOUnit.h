// A unit of measure and how quantities in it are written. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOBase.h"

class INTimeFormatter;
class ManagedObjectContext;
class MOItem;
class MOLineItem;

class MOUnit : public MOBase
{
public:
    static constexpr const char *kEntityName = "Unit";

    // Attributes
    QString displayString() const;
    void setDisplayString(const QString &value);
    QString plural() const;
    void setPlural(const QString &value);
    int type() const;
    void setType(int value);
    QString format() const;
    void setFormat(const QString &value);
    int minScale() const;
    void setMinScale(int value);
    int maxScale() const;
    void setMaxScale(int value);
    bool formatsCombined() const;
    void setFormatsCombined(bool value);
    int order() const;
    void setOrder(int value);

    // Relationships
    QList<MOItem *> items() const;
    void addToItems(MOItem *object);
    void removeFromItems(MOItem *object);
    QList<MOLineItem *> lineItems1() const;
    void addToLineItems1(MOLineItem *object);
    void removeFromLineItems1(MOLineItem *object);
    QList<MOLineItem *> lineItems2() const;
    void addToLineItems2(MOLineItem *object);
    void removeFromLineItems2(MOLineItem *object);
    QList<MOLineItem *> lineItems3() const;
    void addToLineItems3(MOLineItem *object);
    void removeFromLineItems3(MOLineItem *object);

    // --- Creation and look-up -------------------------------------------------------------------------
    // A new count unit named `displayString` (also its plural) that writes "<quantity> <unit>", placed
    // after the units already there.
    static MOUnit *insertUnitWithDisplayString(const QString &displayString, ManagedObjectContext &context);
    // The unit with exactly this name (the last fetched should there be several); a new one when there is
    // none, `createIfAbsent` says so and the name is not null.
    static MOUnit *unitForDisplayString(const QString &displayString, ManagedObjectContext &context,
                                        bool createIfAbsent);
    static MOUnit *defaultUnit(ManagedObjectContext &context);
    // Whether this is the default unit; in a database without one, this unit becomes it.
    bool isDefault() const;
    // Yes makes this the default unit; no does nothing.
    void setIsDefault(bool isDefault);

    // --- Deletion -------------------------------------------------------------------------------------
    // Items or document lines use the unit.
    bool isInUse() const;
    bool canDelete(Error *error) const override;

    // --- Writing quantities ---------------------------------------------------------------------------
    // A decimal formatter for quantities in this unit: minScale to maxScale fraction digits, current locale.
    std::unique_ptr<DecimalFormatter> numberFormatter() const override;
    // The quantity as the unit's formatter writes it: hours:minutes for a time unit, else a number.
    QString formattedQuantity(const Decimal &quantity) const;
    // The shared formatter of quantities without a unit: up to 7 fraction digits in the current locale.
    static const DecimalFormatter &sharedNumberFormatter();
    // The process's one time formatter (decimal hours as hours:minutes). Main thread.
    static const INTimeFormatter &timeFormatter();
    // The plural for quantities above 1 when there is one, else the singular.
    QString displayStringForQuantity(const std::optional<Decimal> &quantity) const;
    // The quantity written through the unit's format: its number, the unit's name for it, or its hours and
    // minutes; plain formatting when the unit has no format.
    QString resolvedFormatWithQuantity(const Decimal &quantity) const;

    // Reads a typed quantity ("2,5", "2:30", "2h30m", "2h", "30m", "-1:30"); see QuantityText::parse.
    static bool parseQuantityString(const QString &text, std::optional<Decimal> *quantity, Error *error = nullptr);

    // Applies presentation preset 0 … 8 (type, fraction digits, format); an unknown preset only resets the
    // type and fraction digits and keeps the format. The plural becomes the singular. Any object of the
    // Unit entity (a store migration's units are plain objects).
    static void assignValuesForFormatterId(int presetId, ManagedObject &unit);

    const INComputedKeyTable *computedKeys() const override;
};
