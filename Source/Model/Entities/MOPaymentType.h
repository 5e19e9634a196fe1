// A method of payment. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOBase.h"

#include <optional>

class MOEntry;
class MOEntryType;
class MOPayment;
class MOPaymentCondition;

class MOPaymentType : public MOBase
{
public:
    static constexpr const char *kEntityName = "PaymentType";

    // Attributes
    QString name() const;
    void setName(const QString &value);
    std::optional<Decimal> discountRate() const;
    void setDiscountRate(const std::optional<Decimal> &value);

    // Relationships
    QList<MOPaymentCondition *> paymentConditions() const;
    void addToPaymentConditions(MOPaymentCondition *object);
    void removeFromPaymentConditions(MOPaymentCondition *object);
    QList<MOPayment *> payments() const;
    void addToPayments(MOPayment *object);
    void removeFromPayments(MOPayment *object);
    QList<MOEntry *> entries() const;
    void addToEntries(MOEntry *object);
    void removeFromEntries(MOEntry *object);
    QList<MOEntryType *> entryTypes() const;
    void addToEntryTypes(MOEntryType *object);
    void removeFromEntryTypes(MOEntryType *object);
};
