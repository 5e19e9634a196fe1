// Due days and condition text of one payment type for one document type. Owned by its context; used on the context's
// thread.
#pragma once

#include "Model/Base/MOBase.h"

#include <optional>

class ManagedObjectContext;
class MOEntryType;
class MOPaymentType;

class MOPaymentCondition : public MOBase
{
public:
    static constexpr const char *kEntityName = "PaymentCondition";

    // Attributes
    std::optional<int> dueDays() const;
    void setDueDays(const std::optional<int> &value);
    QString conditionText() const;
    void setConditionText(const QString &value);

    // Relationships
    MOEntryType *entryType() const;
    void setEntryType(MOEntryType *object);
    MOPaymentType *paymentType() const;
    void setPaymentType(MOPaymentType *object);

    // A new condition of the payment type for the document type.
    static MOPaymentCondition *insertPaymentCondition(ManagedObjectContext &context, MOEntryType *entryType,
                                                      MOPaymentType *paymentType);
};
