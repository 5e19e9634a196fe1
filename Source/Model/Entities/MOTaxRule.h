// Up to three stacked taxes for one tax group and one client group: one cell of the tax matrix. A new rule
// uses no tax until it is configured. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOBase.h"

#include <functional>
#include <optional>

class INComputedKeyTable;

class ManagedObjectContext;
class MOClientGroup;
class MOTaxGroup;

class MOTaxRule : public MOBase
{
public:
    static constexpr const char *kEntityName = "TaxRule";

    // Attributes. A tax mode is -1 (not used), 0 (on the net amount) or k (on the net amount plus the
    // first k taxes); a missing mode reads as -1.
    QString tax1Name() const;
    void setTax1Name(const QString &value);
    QString tax2Name() const;
    void setTax2Name(const QString &value);
    QString tax3Name() const;
    void setTax3Name(const QString &value);
    int tax1Mode() const;
    void setTax1Mode(int value);
    int tax2Mode() const;
    void setTax2Mode(int value);
    int tax3Mode() const;
    void setTax3Mode(int value);
    std::optional<Decimal> tax1Rate() const;
    void setTax1Rate(const std::optional<Decimal> &value);
    std::optional<Decimal> tax2Rate() const;
    void setTax2Rate(const std::optional<Decimal> &value);
    std::optional<Decimal> tax3Rate() const;
    void setTax3Rate(const std::optional<Decimal> &value);

    // Relationships
    MOTaxGroup *taxGroup() const;
    void setTaxGroup(MOTaxGroup *object);
    MOClientGroup *clientGroup() const;
    void setClientGroup(MOClientGroup *object);

    // A new rule, taxing nothing, for the cell of the two groups.
    static MOTaxRule *insertTaxRule(ManagedObjectContext &context, MOTaxGroup *taxGroup, MOClientGroup *clientGroup);

    // The attributes of tax `number` (1 to 3); any other number reads as an unused tax.
    int taxMode(int number) const;
    std::optional<Decimal> taxRate(int number) const;
    QString taxName(int number) const;

    // Whether tax 1, 2 or 3 is used (its mode is not -1).
    bool isTaxable1() const { return taxMode(1) != -1; }
    bool isTaxable2() const { return taxMode(2) != -1; }
    bool isTaxable3() const { return taxMode(3) != -1; }
    // Rules are never "in use" for the deletion checks of the groups.
    bool isInUse() const { return false; }
    // "19%" or "10% + 5%": the rates of the used taxes (those the calculator applies), or "Not Taxable".
    QString buttonTitle() const;

    // Calls `block` with the number, mode, rate and name of each used tax in order, stopping at the
    // first tax that is not used (a mode outside its range counts as not used).
    void enumerateTaxes(const std::function<void(int number, int mode, const std::optional<Decimal> &rate,
                                                 const QString &name)> &block) const;

    // The key paths from `prefix` (the path of some object's rules) to every value of a rule that the
    // tax arithmetic reads: its modes, its rates and its tax group.
    static QStringList keyPathsOfTermsThrough(const QString &prefix);

    const INComputedKeyTable *computedKeys() const override;

private:
    friend class INTaxCalculator;

    // A damaged mode is logged once per rule, not on every computation that reads it.
    mutable bool m_reportedModeOutOfRange = false;
};
