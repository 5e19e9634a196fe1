/*
 * Builds documents and carries client and rate changes into the rest of a document, all in the
 * controller's context. insertEntry is the common start: it checks the type, inserts the document
 * and copies the type's subject, header and footer. createDefaultEntryWithType adds the type's
 * layout and the default currency, while createEntryWithType copies the base's values instead.
 * assignClient and assignCurrencyRate each spread one change into other values of the document.
 */
#include "Model/Controllers/INEntryController.h"

#include "Model/Controllers/INCurrencyExchangeController.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOLayout.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Numbering/INEntryNumberRoll.h"
#include "Model/Parameters/ContextParameters.h"
#include "Platform/Core/Assert.h"
#include "Platform/Core/GenericException.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

const QString INEntryController::kUsesGrossPricesParameter = QStringLiteral("INUsesGrossPrices");

namespace {

// A client's taxCalculationStrategy.
constexpr int kGrossPrices = 1;
// Any other strategy value, and the 0 used for no client, falls back to the INUsesGrossPrices
// parameter.
constexpr int kNetPrices = 2;

} // namespace

INEntryController::INEntryController(ManagedObjectContext &context)
    : m_context(context)
{ }

MOEntry *INEntryController::insertEntry(MOEntryType *type)
{
    // The type is checked before the assertion, so a null type raises rather than failing it;
    // createEntryWithType checks the base before calling here.
    if (!type)
        throw GenericException(QStringLiteral("No entryType given"));
    AMBREL_ASSERT(type->managedObjectContext() == &m_context, "a document type of the controller's context");
    auto *entry = m_context.insertNewObject<MOEntry>(QString::fromLatin1(MOEntry::kEntityName));
    entry->setEntryType(type);
    entry->setSubject(type->subject());
    entry->setHeader(type->header());
    entry->setFooter(type->footer());
    return entry;
}

MOEntry *INEntryController::createDefaultEntryWithType(MOEntryType *type)
{
    MOEntry *entry = insertEntry(type);
    entry->setLayout(type->layout());
    entry->setCurrency(MOCurrency::defaultLocale(m_context));
    return entry;
}

MOEntry *INEntryController::createDefaultEntryWithTypeName(const QString &typeName)
{
    // When no type has the name, insertEntry raises "No entryType given".
    return createDefaultEntryWithType(MOEntryType::entryTypeForTypeName(typeName, m_context));
}

MOEntry *INEntryController::createEntryWithType(MOEntryType *type, MOEntry *base, const QDateTime &now)
{
    if (!base)
        throw GenericException(QStringLiteral("Need source entry"));
    AMBREL_ASSERT(base->managedObjectContext() == &m_context, "a base document of the controller's context");
    MOEntry *entry = insertEntry(type);
    entry->setActionDateTo(base->actionDateTo());
    entry->setActionDateFrom(base->actionDateFrom());
    entry->setDiscountRate(base->discountRate());
    entry->setCalculatesWithTax(base->calculatesWithTax());
    entry->setCurrency(base->currency());
    // The rate travels with the currency: the copied prices are in it, and the amounts in the base
    // currency must come out as the base's did.
    entry->setCurrencyRate(base->currencyRate());
    entry->setCurrencyFetchedAt(base->currencyFetchedAt());
    entry->setClient(base->client());
    entry->setContact(base->contact());
    entry->setAddress(base->address());
    entry->setProject(base->project());
    MOLayout *baseLayout = base->layout();
    // The base's layout is kept only for a follow-up of the same type and only when it has one; a
    // document of another type takes its own type's layout.
    entry->setLayout(type == base->entryType() && baseLayout ? baseLayout : type->layout());
    // Documents of other types get neither a date nor a number here.
    if (type->isAttachable()) {
        entry->setEntryDate(now);
        INEntryNumberRoll::assignSuggestedEntryNumberToEntry(*entry);
    }
    return entry;
}

void INEntryController::assignClient(MOClient *client, MOEntry *entry)
{
    AMBREL_ASSERT(entry && entry->managedObjectContext() == &m_context, "a document of the controller's context");
    entry->setClient(client);
    // Address and contact follow the client even when it is null, so a removed client leaves none
    // of its old address or contact.
    entry->setAddress(client ? client->defaultAddress() : nullptr);
    entry->setContact(client ? client->defaultContact() : nullptr);
    // A client without a default layout leaves the document's layout as it is; only removing the
    // client resets it to the type's.
    if (client && client->defaultLayout()) {
        entry->setLayout(client->defaultLayout());
    } else if (!client) {
        if (MOEntryType *type = entry->entryType(); type && type->layout())
            entry->setLayout(type->layout());
    }
    // No client maps to 0 and takes the database parameter; a missing parameter reads as false
    // through QVariant::toBool, which means net prices.
    switch (client ? client->taxCalculationStrategy() : 0) {
    case kGrossPrices:
        entry->setCalculatesWithTax(true);
        break;
    case kNetPrices:
        entry->setCalculatesWithTax(false);
        break;
    default:
        entry->setCalculatesWithTax(
            ContextParameters::parameterObjectValueForName(m_context, kUsesGrossPricesParameter).toBool());
        break;
    }
}

void INEntryController::assignCurrencyRate(const std::optional<Decimal> &rate, MOEntry *entry)
{
    AMBREL_ASSERT(entry && entry->managedObjectContext() == &m_context, "a document of the controller's context");
    // No rate leaves prices and rate untouched; a zero rate is stored as given but converts as 1.
    if (!rate)
        return;
    // The old rate is read before any line changes. Example: going from rate 2 to 3 turns a price
    // of 10 into 15 and a cost price of 6 into 9.
    const std::optional<Decimal> old = entry->currencyRate();
    // Cost prices are in the document's currency as well: left alone, the margin would mix two rates.
    for (MOLineItem *line : entry->lineItems()) {
        line->setPrice(INCurrencyExchangeController::convert(line->price(), old, rate));
        line->setCostPrice(INCurrencyExchangeController::convert(line->costPrice(), old, rate));
    }
    entry->setCurrencyRate(rate);
}
