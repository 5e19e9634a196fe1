/*
 * Moves a document between draft and finalised. prognoseFinalizeEntry tests stock, layout, client
 * and lines without changing anything. finalizeEntry runs that prognosis and raises on any answer
 * other than CanFinalize; it then sets the dates, rebuilds the lines' stock bookings and numbers
 * the document. unlockEntry removes the bookings and clears the dates. Both end in
 * notifyStatusChangeForEntry. Every method that takes a document first asserts that the document
 * belongs to the controller's context.
 */
#include "Model/Controllers/INEntryFinalizeController.h"

#include "Additions/ContextAdditions.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOCurrency.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOLayout.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOStock.h"
#include "Model/Numbering/INEntryNumberRoll.h"
#include "Platform/Core/Assert.h"
#include "Platform/Core/GenericException.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include <algorithm>
#include <utility>
#include <vector>

const QString INEntryFinalizeController::kEntryDidChangeSentStatusNotification
    = QStringLiteral("INEntryDidChangeSentStatusNotification");

namespace {

// A stockModifier: what sending a document of the type does to the stock.
constexpr int kTakesGoodsOut = -1;
// Only these two values are acted on. The prognosis tests stock only for kTakesGoodsOut, and
// finalizeEntry books stock only for kBringsGoodsIn. A type with another modifier, or a document
// with no type, gets neither.
constexpr int kBringsGoodsIn = 1;

// The quantity of each item on the document's lines, in the order the items first appear. A line's
// quantity counts whether or not it is priced, as the items' sold quantities count it.
std::vector<std::pair<MOItem *, Decimal>> quantitiesByItem(const MOEntry &entry)
{
    // A vector searched linearly for each line keeps the order in which items first appear; the
    // cost grows with the lines times the distinct items.
    std::vector<std::pair<MOItem *, Decimal>> quantities;
    for (const MOLineItem *line : entry.orderedLineItems()) {
        MOItem *item = line->item();
        const std::optional<Decimal> quantity = line->combinedQuantity();
        // Lines with no item or no quantity add nothing. A negative quantity is still summed:
        // quantities 5 and -2 of one item give 3.
        if (!item || !quantity)
            continue;
        auto found = std::find_if(quantities.begin(), quantities.end(),
                                  [item](const auto &entryOfItem) { return entryOfItem.first == item; });
        if (found == quantities.end())
            quantities.emplace_back(item, *quantity);
        else
            found->second += *quantity;
    }
    return quantities;
}

// Fills the error with the localized message and answers CannotFinalize, so each failed test in
// the prognosis is a single return.
INEntryFinalizeController::Prognosis refuse(Error *error, const char *message)
{
    Error::set(error, Error::kAppDomain, Error::kAppCode, localizedAppString(QString::fromLatin1(message)));
    return INEntryFinalizeController::CannotFinalize;
}

} // namespace

INEntryFinalizeController::INEntryFinalizeController(ManagedObjectContext &context)
    : m_context(context)
{ }

void INEntryFinalizeController::checkEntry(const MOEntry *entry) const
{
    AMBREL_ASSERT(entry && entry->managedObjectContext() == &m_context, "a document of the controller's context");
}

INEntryFinalizeController::Prognosis
INEntryFinalizeController::prognoseFinalizeEntry(const MOEntry *entry, Inventory inventory, Error *error) const
{
    checkEntry(entry);
    const MOEntryType *type = entry->entryType();
    // Stock is tested first, only with Inventory::Check and only for types that take goods out. A
    // short item returns ShortOfStock without touching the error, so callers can tell it from the
    // other failures.
    if (inventory == Inventory::Check && type && type->stockModifier() == kTakesGoodsOut) {
        for (const auto &[item, needed] : quantitiesByItem(*entry)) {
            Decimal available = item->sumOfAvailableItemsInStock();
            // A document finalised before already counts as sold; finalising it again must not count it twice.
            if (entry->isSent())
                available += needed;
            // Example: 10 needed and 4 in stock. An unsent document is short; a sent one gets its
            // 10 added back, 14 ≥ 10, so it passes.
            if (needed > available)
                return ShortOfStock;
        }
    }
    if (!entry->layout())
        return refuse(error, "Can not process entry without a layout. Please assign a layout");
    if (!entry->client())
        return refuse(error, "No client assigned. Please assign a client.");
    // An attachable type may be finalised with no lines; any other type needs at least one.
    if (entry->lineItems().isEmpty() && !(type && type->isAttachable()))
        return refuse(error, "No items added. Please add at least one line item.");
    return CanFinalize;
}

void INEntryFinalizeController::finalizeEntry(MOEntry *entry, const QDateTime &sentDate, const QDateTime &entryDate,
                                              const QDateTime &dueDate, Inventory inventory, Numbering numbering,
                                              const QDateTime &now)
{
    checkEntry(entry);
    AMBREL_ASSERT(sentDate.isValid(), "No sentDate given to finalize");
    AMBREL_ASSERT(entryDate.isValid() || entry->entryDate().isValid(), "No entryDate given to finalize");
    const MOEntryType *type = entry->entryType();
    // An attachable type may be finalised again while already sent, which is why its bookings are
    // removed before they are rebooked below.
    if (entry->isSent() && !(type && type->isAttachable()))
        throw GenericException(QStringLiteral("Entry is already finalized"));
    Error error;
    // The prognosis uses the caller's inventory choice, so Inventory::Ignore lets short stock
    // pass. Any failure raises before a field of the document is changed.
    if (prognoseFinalizeEntry(entry, inventory, &error) != CanFinalize)
        throw GenericException(QStringLiteral("Prognose: %1").arg(error.localizedDescription()));

    entry->setSentDate(sentDate);
    if (entryDate.isValid())
        entry->setEntryDate(entryDate);
    // An invalid dueDate makes the due date equal to the sent date.
    entry->setDueDate(dueDate.isValid() ? dueDate : sentDate);
    // A document finalised again (attachable types) is booked anew, never twice.
    removeStocksFromEntry(entry);
    // Bookings are removed for every type but rebuilt only for types that bring goods in, dated
    // `now` rather than the sent date.
    if (type && type->stockModifier() == kBringsGoodsIn)
        addStocksToEntry(entry, now);
    // KeepNumber numbers only a document whose number is empty; OverrideNumber always numbers it
    // again.
    if (entry->nr().isEmpty() || numbering == Numbering::OverrideNumber)
        INEntryNumberRoll::assignSuggestedEntryNumberToEntry(*entry);
    // Posted last, so observers already see the new dates, bookings and number.
    notifyStatusChangeForEntry(entry);
}

void INEntryFinalizeController::unlockEntry(MOEntry *entry)
{
    checkEntry(entry);
    // Whatever the lines booked goes, even when the type no longer brings goods in.
    removeStocksFromEntry(entry);
    // A null QDateTime clears each date.
    entry->setSentDate(QDateTime());
    entry->setDueDate(QDateTime());
    notifyStatusChangeForEntry(entry);
}

void INEntryFinalizeController::addStocksToEntry(MOEntry *entry, const QDateTime &date)
{
    checkEntry(entry);
    const MOCurrency *currency = entry->currency();
    for (MOLineItem *line : entry->orderedLineItems()) {
        MOItem *item = line->item();
        const std::optional<Decimal> quantity = line->combinedQuantity();
        // A line with no item, no quantity, or a quantity of 0 or less gets no new booking here; a
        // booking it had before is not deleted by this loop.
        if (!item || !quantity || *quantity <= Decimal::zero())
            continue;
        // The line's old booking is deleted first, so calling this twice still leaves one booking
        // per line.
        if (MOStock *previous = line->stock())
            ContextAdditions::deleteEntity(m_context, previous, nullptr);
        auto *stock = m_context.insertNewObject<MOStock>(QString::fromLatin1(MOStock::kEntityName));
        stock->setItem(item);
        stock->setDate(date);
        // Without a document currency the booking's currency code is an empty string.
        stock->setCurrencyCode(currency ? currency->code() : QString());
        stock->setQuantity(quantity);
        // The document's client is recorded as the supplier of the goods booked in.
        stock->setSupplier(entry->client());
        stock->setLineItem(line);
    }
}

void INEntryFinalizeController::removeStocksFromEntry(MOEntry *entry)
{
    checkEntry(entry);
    // Order does not matter here, since each booking is reached through its own line.
    for (const MOLineItem *line : entry->lineItems()) {
        if (MOStock *stock = line->stock())
            ContextAdditions::deleteEntity(m_context, stock, nullptr);
    }
}

void INEntryFinalizeController::notifyStatusChangeForEntry(MOEntry *entry)
{
    checkEntry(entry);
    NotificationCenter::defaultCenter().post(kEntryDidChangeSentStatusNotification, entry);
    // Each distinct item gets one will/did pair with nothing set in between, which tells observers
    // of sumOfSoldItems to read it anew.
    const QString soldKey = QStringLiteral("sumOfSoldItems");
    QList<MOItem *> items;
    for (const MOLineItem *line : entry->lineItems()) {
        if (MOItem *item = line->item(); item && !items.contains(item))
            items.append(item);
    }
    for (MOItem *item : std::as_const(items)) {
        item->willChangeValueForKey(soldKey);
        item->didChangeValueForKey(soldKey);
    }
}
