// The payment form's logic: the values it edits, proposed for a new payment of a document or a client
// or read from an existing payment, checked, and written to the payment only when the user confirms.
// Preparing always starts from a fresh set of values and forgets the payment edited before, so a new
// payment never overwrites an older one. Main thread only.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/Foundation/Decimal.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

class ManagedObjectContext;
class MOClient;
class MOCurrency;
class MOEntry;
class MOPayment;
class MOPaymentType;

class INPaymentEditor
{
public:
    // What the form shows and edits.
    struct Values
    {
        std::optional<Decimal> amount;
        QDateTime paymentDate;
        MOPaymentType *paymentType = nullptr;
        QString slip;
        MOCurrency *currency = nullptr;
        bool isOutgoing = false;
    };
    enum ErrorCode { InvalidAmountErrorCode = 10, NoPaymentTypeErrorCode, NoCurrencyErrorCode };

    // The document's open balance as an incoming payment (outgoing for a credit document, and for an
    // overpaid one), in the document's currency, by the default payment type, dated `now`.
    void prepareContentForNewPaymentWithEntry(MOEntry *entry, const QDateTime &now = QDateTime::currentDateTime());
    // The client's open balance in the default currency (outgoing when it is negative).
    void prepareContentForNewPaymentWithClient(MOClient *client, const QDateTime &now = QDateTime::currentDateTime());
    void prepareContentForEditingPayment(MOPayment *payment);

    Values &values() { return m_values; }
    const Values &values() const { return m_values; }
    MOEntry *entry() const { return m_entry; }
    MOClient *client() const { return m_client; }
    MOPayment *payment() const { return m_payment; }
    ManagedObjectContext *managedObjectContext() const { return m_context; }

    // A payment needs an amount above 0 (a number), a payment type and a currency.
    bool validate(Error *error = nullptr) const;
    // Checks the values and writes them to the edited payment or a new one (of the document and its
    // client, else of the client) as one undo step; null with the reason when they are refused.
    MOPayment *saveEditContent(Error *error = nullptr);

    // Deletes the payment from its context as one undo step ("Remove Payment"). Payments of a finalised
    // document may be removed, as they may be recorded.
    static bool removePayment(MOPayment *payment);

    // Heard after a payment was saved.
    std::function<void(MOPayment *)> didSavePayment;

private:
    void reset(ManagedObjectContext *context);
    MOPayment *insertNewPayment();

    Values m_values;
    ManagedObjectContext *m_context = nullptr;
    MOEntry *m_entry = nullptr;
    MOClient *m_client = nullptr;
    MOPayment *m_payment = nullptr;
};
