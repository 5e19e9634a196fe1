// A method of payment. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOBase.h"

#include <optional>

class ManagedObjectContext;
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

    // --- Rules ----------------------------------------------------------------------------------------
    // A new payment type with a payment condition for every document type that is not attachable.
    static MOPaymentType *insertPaymentType(ManagedObjectContext &context);
    // The payment type's condition for the document type; null when it has none.
    MOPaymentCondition *paymentConditionForEntryType(const MOEntryType *entryType) const;
    static MOPaymentType *defaultPaymentType(ManagedObjectContext &context);
    // Whether this is the default payment type; in a database without one, this one becomes it.
    bool isDefault() const;
    // Yes makes this the default payment type; no does nothing.
    void setIsDefault(bool isDefault);
    // Refused while payments use it or documents or document types prefer it.
    bool canDelete(Error *error) const override;

    const INComputedKeyTable *computedKeys() const override;
};
