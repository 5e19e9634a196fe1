/*
 * Exposes a payment's stored fields and derives from them the signed amounts used in balances and
 * account statements. multipliedAmount scales the amount by the balance type of the document's
 * type, credit and debit split that result by sign, and directedAmount signs the plain amount by
 * direction instead. computedKeys registers these, the proxy views and the statement keys together
 * with the keys each depends on, so a cached value is recomputed when one of its inputs changes.
 */
#include "Model/Entities/MOPayment.h"

#include "Additions/DecimalAdditions.h"
#include "Model/Balances/BalanceEquivalents.h"
#include "Model/Derived/INComputedKeyTable.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOPaymentType.h"
#include "Platform/Foundation/DecimalFormatter.h"

std::optional<Decimal> MOPayment::amount() const
{
    return optionalDecimalValue(QStringLiteral("amount"));
}

void MOPayment::setAmount(const std::optional<Decimal> &value)
{
    setDecimalValue(value, QStringLiteral("amount"));
}

QDateTime MOPayment::paymentDate() const
{
    return dateValue(QStringLiteral("paymentDate"));
}

void MOPayment::setPaymentDate(const QDateTime &value)
{
    setDateValue(value, QStringLiteral("paymentDate"));
}

bool MOPayment::isOutgoing() const
{
    return boolValue(QStringLiteral("isOutgoing"));
}

void MOPayment::setIsOutgoing(bool value)
{
    setBoolValue(value, QStringLiteral("isOutgoing"));
}

QString MOPayment::slip() const
{
    return stringValue(QStringLiteral("slip"));
}

void MOPayment::setSlip(const QString &value)
{
    setStringValue(value, QStringLiteral("slip"));
}

MOClient *MOPayment::client() const
{
    return relatedObject<MOClient>(QStringLiteral("client"));
}

void MOPayment::setClient(MOClient *object)
{
    setRelatedObject(object, QStringLiteral("client"));
}

MOEntry *MOPayment::entry() const
{
    return relatedObject<MOEntry>(QStringLiteral("entry"));
}

void MOPayment::setEntry(MOEntry *object)
{
    setRelatedObject(object, QStringLiteral("entry"));
}

MOPaymentType *MOPayment::paymentType() const
{
    return relatedObject<MOPaymentType>(QStringLiteral("paymentType"));
}

void MOPayment::setPaymentType(MOPaymentType *object)
{
    setRelatedObject(object, QStringLiteral("paymentType"));
}

MOCurrency *MOPayment::currency() const
{
    return relatedObject<MOCurrency>(QStringLiteral("currency"));
}

void MOPayment::setCurrency(MOCurrency *object)
{
    setRelatedObject(object, QStringLiteral("currency"));
}

// --- Rules --------------------------------------------------------------------------------------------

std::optional<Decimal> MOPayment::multipliedAmount() const
{
    const std::optional<Decimal> plain = amount();
    const MOEntry *document = entry();
    // Without an amount the result is none; without a document the plain amount passes through
    // unscaled.
    if (!plain || !document)
        return plain;
    // Example: an amount of 100 with a balance type of -1 gives -100; with a balance type of 0 it
    // gives 0.
    return *plain * Decimal(document->balanceType());
}

std::optional<Decimal> MOPayment::credit() const
{
    const std::optional<Decimal> value = multipliedAmount();
    // Example: a multiplied amount of 50 gives credit 50 and debit none; -50 gives credit none and
    // debit 50; 0 gives none for both.
    return value && value->sign() > 0 ? value : std::nullopt;
}

std::optional<Decimal> MOPayment::debit() const
{
    const std::optional<Decimal> value = multipliedAmount();
    return value && value->sign() < 0 ? std::optional<Decimal>(-*value) : std::nullopt;
}

std::optional<Decimal> MOPayment::directedAmount() const
{
    const std::optional<Decimal> plain = amount();
    // Unlike multipliedAmount this ignores the document; an outgoing 30 gives -30, an incoming 30
    // stays 30.
    return plain && isOutgoing() ? std::optional<Decimal>(-*plain) : plain;
}

bool MOPayment::isUnassignedInOtherCurrency() const
{
    const MOCurrency *money = currency();
    // A payment assigned to a document, or one without a currency, is never counted as unassigned
    // in another currency.
    if (entry() || !money)
        return false;
    // The raw value is kept to tell a missing rate from one that converts to zero. Example: a rate
    // of 1.2 gives true; 1, 0 or no rate give false.
    const QVariant exchange = money->valueForKey(QStringLiteral("exchange"));
    const Decimal rate = DecimalAdditions::decimalFromValue(exchange);
    return exchange.isValid() && !rate.isZero() && rate != Decimal::one();
}

std::unique_ptr<DecimalFormatter> MOPayment::numberFormatter() const
{
    return currency() ? currency()->numberFormatter() : MOBase::numberFormatter();
}

MOClientContact *MOPayment::contact() const
{
    const MOEntry *document = entry();
    // The document's contact wins; the client's default contact is used only when there is no
    // document or it has no contact.
    if (MOClientContact *documentContact = document ? document->contact() : nullptr)
        return documentContact;
    const MOClient *owner = client();
    return owner ? owner->defaultContact() : nullptr;
}

const INComputedKeyTable *MOPayment::computedKeys() const
{
    // Built once on first use and shared by every payment.
    static const INComputedKeyTable table = [] {
        // The balance-type path is an input so that changing a document type's balance type
        // recomputes the multiplied amounts of its payments.
        const QStringList inputs { QStringLiteral("amount"), QStringLiteral("entry"),
                                   QStringLiteral("entry.entryType.balanceType") };
        INComputedKeyTable keys;
        // credit and debit list multipliedAmount as their input, so they go stale through it
        // rather than through amount and entry directly.
        keys.add(QStringLiteral("multipliedAmount"), &MOPayment::multipliedAmount, inputs)
            .add(QStringLiteral("credit"), &MOPayment::credit, { QStringLiteral("multipliedAmount") })
            .add(QStringLiteral("debit"), &MOPayment::debit, { QStringLiteral("multipliedAmount") })
            .add(QStringLiteral("directedAmount"), &MOPayment::directedAmount,
                 { QStringLiteral("amount"), QStringLiteral("isOutgoing") })
            .add(QString::fromLatin1(BalanceEquivalents::kUnassignedInOtherCurrency),
                 &MOPayment::isUnassignedInOtherCurrency,
                 { QStringLiteral("entry"), QStringLiteral("currency.exchange") })
            .add(QStringLiteral("contact"), &MOPayment::contact,
                 { QStringLiteral("entry.contact"), QStringLiteral("client.defaultContact") })
            .add(QStringLiteral("incoming"), &MOPayment::incoming, { QStringLiteral("isOutgoing") })
            .add(QStringLiteral("outgoing"), &MOPayment::outgoing, { QStringLiteral("isOutgoing") })
            .add(QStringLiteral("balancer"), &MOPayment::balancer, { QStringLiteral("isOutgoing") })
            .add(QStringLiteral("native"), &MOPayment::native, { QStringLiteral("currency.exchange") })
            // A client's account lists documents and payments as one list, sorted by these two.
            .add(QStringLiteral("statementDate"),
                 [](const MOBase &payment) { return QVariant(static_cast<const MOPayment &>(payment).paymentDate()); },
                 { QStringLiteral("paymentDate") })
            .add(QStringLiteral("statementType"),
                 [](const MOBase &payment) {
                     const MOPaymentType *type = static_cast<const MOPayment &>(payment).paymentType();
                     return QVariant(type ? type->name() : QString());
                 },
                 { QStringLiteral("paymentType.name") });
        // The query form repeats the conditions of isUnassignedInOtherCurrency; the two must be
        // changed together or fetches and computed values will disagree.
        keys.whenTrue(QString::fromLatin1(BalanceEquivalents::kUnassignedInOtherCurrency),
                      QStringLiteral("entry == nil AND currency != nil AND currency.exchange != nil"
                                     " AND currency.exchange != 0 AND currency.exchange != 1"));
        return keys;
    }();
    return &table;
}
