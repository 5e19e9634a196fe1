// What the header pane of a document does besides its bound fields: the client and project chosen in
// the pickers, monthly recurrence, the currency's stored or fetched exchange rate, and the title of the
// views it pushes. Each change is one undo step and is refused while the document is locked. A fetched
// rate arrives later: it is applied only to the document it was asked for, only while that document is
// still unlocked, and only when it is a number above 0. Main thread only.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/Foundation/Decimal.h"

#include <QString>

#include <functional>

class ManagedObjectContext;
class MOClient;
class MOCurrency;
class MOEntry;
class MOPaymentType;
class MOProject;

class INEntryGeneralEditor
{
public:
    enum ErrorCode { CurrencyNotFoundErrorCode = 20, InvalidRateErrorCode, DocumentChangedErrorCode };

    explicit INEntryGeneralEditor(ManagedObjectContext &context)
        : m_context(&context)
    { }

    MOEntry *entry() const { return m_entry; }
    void setEntry(MOEntry *entry);

    // "<number> - <type label>", the localized status in place of a missing number.
    static QString contentTitle(const MOEntry *entry);

    // The client picker ended with its done button: the client with its address, contact, layout and
    // tax mode.
    bool assignClient(MOClient *client, Error *error = nullptr);
    bool setProject(MOProject *project, Error *error = nullptr);
    bool setPaymentType(MOPaymentType *paymentType, Error *error = nullptr);
    // On: "monthly"; off: no recurrence.
    bool setRecurring(bool on, Error *error = nullptr);
    // Applies the stored rate of the document's currency to it (line prices scaled); "Currency not found"
    // without a currency.
    bool changeCurrencySettings(Error *error = nullptr);

    // A fetch of the document's currency rate: `fetch` is given the currency code and a callback that
    // the fetcher calls later with the rate (or a failure). The rate is applied to the document that was
    // shown when the fetch started and stored for every currency of that code. `done` hears the outcome.
    using RateCallback = std::function<void(bool succeeded, const Decimal &rate)>;
    using Fetch = std::function<void(const QString &baseCode, const QString &code, RateCallback callback)>;
    bool fetchCurrency(const Fetch &fetch, std::function<void(bool applied, const Error &)> done = {},
                       Error *error = nullptr);
    // Applies a fetched rate to `entry`, refusing a rate that is no number or not above 0, a document that
    // is no longer the one shown, and a locked document.
    bool applyFetchedRate(MOEntry *entry, const Decimal &rate, Error *error = nullptr);

private:
    // The document's currency when the document may change; null with the reason otherwise.
    const MOCurrency *currencyToApply(Error *error) const;

    ManagedObjectContext *m_context;
    MOEntry *m_entry = nullptr;
    // Tells a fetch that ends after the document changed that it is stale.
    std::shared_ptr<int> m_generation = std::make_shared<int>(0);
};
