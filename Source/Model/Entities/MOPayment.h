// Money received or paid, for a client and possibly a document. Owned by its context; used on the context's thread.
#pragma once

#include "Model/Base/MOBase.h"

#include <optional>

class INComputedKeyTable;
class KeyValueCoding;
class MOClient;
class MOClientContact;
class MOCurrency;
class MOEntry;
class MOPaymentType;

class MOPayment : public MOBase
{
public:
    static constexpr const char *kEntityName = "Payment";

    // Attributes
    std::optional<Decimal> amount() const;
    void setAmount(const std::optional<Decimal> &value);
    QDateTime paymentDate() const;
    void setPaymentDate(const QDateTime &value);
    bool isOutgoing() const;
    void setIsOutgoing(bool value);
    QString slip() const;
    void setSlip(const QString &value);

    // Relationships
    MOClient *client() const;
    void setClient(MOClient *object);
    MOEntry *entry() const;
    void setEntry(MOEntry *object);
    MOPaymentType *paymentType() const;
    void setPaymentType(MOPaymentType *object);
    MOCurrency *currency() const;
    void setCurrency(MOCurrency *object);

    // --- Rules ----------------------------------------------------------------------------------------
    // The amount signed by the balance type of its document's type (a credit note's payment counts
    // negative, a delivery note's not at all); the plain amount without a document.
    std::optional<Decimal> multipliedAmount() const;
    // The multiplied amount when above 0, else none; debit the negated multiplied amount when below 0.
    std::optional<Decimal> credit() const;
    std::optional<Decimal> debit() const;
    // The payment currency's formatter (else the default currency's).
    std::unique_ptr<DecimalFormatter> numberFormatter() const override;
    // The document's contact, else the client's default contact.
    MOClientContact *contact() const;
    // The amount signed by its direction (money paid out negative); none without an amount.
    std::optional<Decimal> directedAmount() const;
    // Whether the payment belongs to no document and is in a currency whose exchange rate is neither none,
    // 0 nor 1: its client's balance in the base currency divides by that rate.
    bool isUnassignedInOtherCurrency() const;

    // Views (INMultiplierProxy.h, MOPaymentViews.cpp): the payment itself or zeros by direction; the
    // signed amount (outgoing negative); in the base currency (1 / the currency's exchange rate, a rate
    // of 0 or none counting as 1).
    KeyValueCoding *incoming() const;
    KeyValueCoding *outgoing() const;
    KeyValueCoding *balancer() const;
    KeyValueCoding *native() const;

    const INComputedKeyTable *computedKeys() const override;
};
