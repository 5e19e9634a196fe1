// Up to three stacked taxes for one tax group and one client group. Owned by its context; used on the context's
// thread.
#pragma once

#include "Model/Base/MOBase.h"

#include <optional>

class MOClientGroup;
class MOTaxGroup;

class MOTaxRule : public MOBase
{
public:
    static constexpr const char *kEntityName = "TaxRule";

    // Attributes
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
};
