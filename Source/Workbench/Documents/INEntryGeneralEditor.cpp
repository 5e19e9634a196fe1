/*
 * Carries out the header pane's edits of one document. Each setter opens an INEntryChange named
 * for its command and returns false with the lock's reason when it is refused. The currency paths
 * first obtain the currency through currencyToApply. changeCurrencySettings applies the currency's
 * stored exchange. fetchCurrency hands the codes to a caller's fetch and applies the rate later
 * through applyFetchedRate. A shared generation counter, raised whenever a different document is
 * set, lets a late callback tell whether the editor still exists and still shows the document it
 * asked for.
 */
#include "Workbench/Documents/INEntryGeneralEditor.h"

#include "Model/Controllers/INCurrencyExchangeController.h"
#include "Model/Controllers/INEntryController.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Workbench/Documents/INEntryChange.h"
#include "Workbench/Documents/INEntryLock.h"

void INEntryGeneralEditor::setEntry(MOEntry *entry)
{
    // Only a different document raises the counter; setting the same document again keeps a
    // pending fetch valid.
    if (entry != m_entry)
        ++*m_generation;
    m_entry = entry;
}

QString INEntryGeneralEditor::contentTitle(const MOEntry *entry)
{
    if (!entry)
        return {};
    // For number "1042" and type label "Invoice" the title is "1042 - Invoice"; without a type it
    // ends in "1042 - ".
    const QString number = entry->nr().isEmpty() ? entry->localizedEntryStatus() : entry->nr();
    const MOEntryType *type = entry->entryType();
    return QStringLiteral("%1 - %2").arg(number, type ? type->label() : QString());
}

bool INEntryGeneralEditor::assignClient(MOClient *client, Error *error)
{
    const INEntryChange change(*m_context, m_entry, QStringLiteral("Client"), error);
    if (!change)
        return false;
    INEntryController(*m_context).assignClient(client, m_entry);
    return true;
}

bool INEntryGeneralEditor::setProject(MOProject *project, Error *error)
{
    const INEntryChange change(*m_context, m_entry, QStringLiteral("Project"), error);
    if (!change)
        return false;
    m_entry->setProject(project);
    return true;
}

bool INEntryGeneralEditor::setPaymentType(MOPaymentType *paymentType, Error *error)
{
    const INEntryChange change(*m_context, m_entry, QStringLiteral("Payment Type"), error);
    if (!change)
        return false;
    m_entry->setPaymentType(paymentType);
    return true;
}

bool INEntryGeneralEditor::setRecurring(bool on, Error *error)
{
    const INEntryChange change(*m_context, m_entry, QStringLiteral("Recurrence"), error);
    if (!change)
        return false;
    // Off stores an empty mode, which the view reads as not recurring.
    m_entry->setRecurringMode(on ? QStringLiteral("monthly") : QString());
    return true;
}

const MOCurrency *INEntryGeneralEditor::currencyToApply(Error *error) const
{
    if (!INEntryLock::canChange(m_entry, error))
        return nullptr;
    const MOCurrency *currency = m_entry->currency();
    // currencyToApply returns null both for a locked document and for a missing currency; only the
    // missing currency gets this code.
    if (!currency)
        Error::set(error, INEntryLock::kErrorDomain, CurrencyNotFoundErrorCode,
                   localizedAppString(QStringLiteral("Currency not found")));
    return currency;
}

bool INEntryGeneralEditor::changeCurrencySettings(Error *error)
{
    const MOCurrency *currency = currencyToApply(error);
    if (!currency)
        return false;
    const INEntryChange change(*m_context, m_entry, QStringLiteral("Exchange Rate"), error);
    if (!change)
        return false;
    INEntryController(*m_context).assignCurrencyRate(currency->exchange(), m_entry);
    return true;
}

bool INEntryGeneralEditor::fetchCurrency(const Fetch &fetch, std::function<void(bool, const Error &)> done,
                                         Error *error)
{
    const MOCurrency *currency = currencyToApply(error);
    if (!currency)
        return false;
    const MOCurrency *base = MOCurrency::defaultLocale(*m_context);
    MOEntry *asked = m_entry;
    // The callback captures the generation at the start and a weak pointer to the counter. If the
    // editor is destroyed the lock fails, and if the document changed the numbers differ.
    const int generation = *m_generation;
    std::weak_ptr<int> alive = m_generation;
    fetch(base ? base->code() : QString(), currency->code(),
          [this, asked, generation, alive, done](bool succeeded, const Decimal &rate) {
              Error refusal;
              bool applied = false;
              const std::shared_ptr<int> current = alive.lock();
              // Example: a fetch starts at generation 3, then the user shows another document and
              // the counter becomes 4. The callback sees 4 ≠ 3 and reports
              // DocumentChangedErrorCode without touching any document.
              if (!current || *current != generation)
                  Error::set(&refusal, INEntryLock::kErrorDomain, DocumentChangedErrorCode,
                             localizedAppString(QStringLiteral("The exchange rate arrived for another document.")));
              else if (succeeded)
                  applied = applyFetchedRate(asked, rate, &refusal);
              // done hears every outcome, including one that arrives after the editor is gone.
              if (done)
                  done(applied, refusal);
          });
    return true;
}

bool INEntryGeneralEditor::applyFetchedRate(MOEntry *entry, const Decimal &rate, Error *error)
{
    // Written as !(rate > 0) so that zero and negatives fail as well as NaN; a rate of 0 or -1.2
    // gives InvalidRateErrorCode.
    if (rate.isNaN() || !(rate > Decimal::zero()))
        return Error::set(error, INEntryLock::kErrorDomain, InvalidRateErrorCode,
                          localizedAppString(QStringLiteral("The exchange rate must be a number above 0.")));
    if (entry != m_entry)
        return Error::set(error, INEntryLock::kErrorDomain, DocumentChangedErrorCode,
                          localizedAppString(QStringLiteral("The exchange rate arrived for another document.")));
    // The currency is read before the change opens, for storing its rate by code afterwards.
    const MOCurrency *currency = entry ? entry->currency() : nullptr;
    const INEntryChange change(*m_context, m_entry, QStringLiteral("Exchange Rate"), error);
    if (!change)
        return false;
    INEntryController(*m_context).assignCurrencyRate(rate, m_entry);
    // Besides this document, the rate is stored under the currency's code through the exchange
    // controller.
    if (currency)
        INCurrencyExchangeController(*m_context).setExchangeRate(rate, currency->code());
    return true;
}
