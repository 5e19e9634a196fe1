// The links between documents, the multiplied views of a document and a few conveniences of its own.
#include "Additions/ColorLabel.h"
#include "Additions/ContextAdditions.h"
#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryRecurringController.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Links/INMultiplierProxy.h"
#include "Platform/Core/Assert.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

namespace {

const QString kEntryLink = QStringLiteral("EntryLink");
const QString kSourceEntry = QStringLiteral("sourceEntry");
const QString kDestinationEntry = QStringLiteral("destinationEntry");

// The documents at one end of the links, each once.
QList<MOEntry *> entriesOfLinks(const QList<MOBase *> &links, const QString &end)
{
    QList<MOEntry *> entries;
    for (const MOBase *link : links) {
        auto *entry = dynamic_cast<MOEntry *>(link->relatedObject(end));
        if (entry && !entries.contains(entry))
            entries.append(entry);
    }
    return entries;
}

} // namespace

void MOEntry::addDestinationEntry(MOEntry *entry)
{
    ManagedObjectContext *context = managedObjectContext();
    // Both ends must share one context, because the link object is inserted into this document's
    // context and related to both documents.
    AMBREL_ASSERT(context && entry && entry->managedObjectContext() == context, "linked documents live in one context");
    // A document already among the destinations gets no second link, so calling this twice leaves
    // one link for the pair.
    if (destinationEntries().contains(entry))
        return;
    ManagedObject *link = context->insertNewObject(kEntryLink);
    // This document is the source end of the new link and the argument is its destination end.
    link->setValueForKey(toVariant(), kSourceEntry);
    link->setValueForKey(entry->toVariant(), kDestinationEntry);
}

void MOEntry::removeDestinationEntry(MOEntry *entry)
{
    ManagedObjectContext *context = managedObjectContext();
    if (!context || !entry)
        return;
    // Every link whose destination is the entry is deleted, not only the first one. A null context
    // or entry returns without changes.
    for (MOBase *link : destinationLinks()) {
        if (link->relatedObject(kDestinationEntry) == entry)
            ContextAdditions::deleteEntity(*context, link, nullptr);
    }
}

QList<MOEntry *> MOEntry::destinationEntries() const
{
    return entriesOfLinks(destinationLinks(), kDestinationEntry);
}

QList<MOEntry *> MOEntry::sourceEntries() const
{
    return entriesOfLinks(sourceLinks(), kSourceEntry);
}

QList<MOEntry *> MOEntry::referenceEntries() const
{
    // Destinations come first, then any source not already listed, so a document linked both ways
    // appears once.
    QList<MOEntry *> entries = destinationEntries();
    for (MOEntry *entry : sourceEntries()) {
        if (!entries.contains(entry))
            entries.append(entry);
    }
    return entries;
}

MOEntry *MOEntry::sourceEntry() const
{
    MOEntry *latest = nullptr;
    // Keeps the source with the latest valid entry date. An undated source loses to any dated one,
    // and on equal dates the first listed stays: for sources undated, day 5 and day 5, the first
    // day-5 source is returned.
    for (MOEntry *entry : sourceEntries()) {
        if (!latest
            || (entry->entryDate().isValid()
                && (!latest->entryDate().isValid() || entry->entryDate() > latest->entryDate())))
            latest = entry;
    }
    return latest;
}

KeyValueCoding *MOEntry::balancer() const
{
    // The multiplier is the balance type itself, so it is 1, -1 or 0 as that value is.
    return proxyWithMultiplier(Decimal(balanceType()));
}

KeyValueCoding *MOEntry::native() const
{
    // The multiplier is the reciprocal of the document's currency rate, as
    // INMultiplierProxy::reciprocalOfRate computes it.
    return proxyWithMultiplier(INMultiplierProxy::reciprocalOfRate(currencyRate()));
}

KeyValueCoding *MOEntry::debit() const
{
    // A debit document answers as itself and any other gets a proxy with a zero multiplier;
    // credit() does the same for balance type -1.
    return balanceType() == 1 ? static_cast<KeyValueCoding *>(const_cast<MOEntry *>(this))
                              : proxyWithMultiplier(Decimal());
}

KeyValueCoding *MOEntry::credit() const
{
    return balanceType() == -1 ? static_cast<KeyValueCoding *>(const_cast<MOEntry *>(this))
                               : proxyWithMultiplier(Decimal());
}

unsigned MOEntry::labelColorIndex() const
{
    // The colour follows the payment status at the current time, so it can turn overdue without
    // any edit.
    return ColorLabel::colorLabelForPaymentStatus(paymentStatus());
}

void MOEntry::setTriggeredCurrencyRate(const std::optional<Decimal> &rate)
{
    ManagedObjectContext *context = managedObjectContext();
    AMBREL_ASSERT(context, "a document in a context");
    // The rate is assigned through the entry controller of the document's own context, which
    // therefore must exist.
    INEntryController(*context).assignCurrencyRate(rate, this);
}

QDateTime MOEntry::upcomingInstantiationDate() const
{
    return INEntryRecurringController::upcomingInstantiationDateForEntry(*this);
}

void MOEntry::setRecurringModeIsNotNil(bool value)
{
    // False clears the mode. True sets "monthly" only when no mode is set, so a mode already
    // chosen is kept.
    if (!value)
        setRecurringMode(QString());
    else if (recurringMode().isNull())
        setRecurringMode(QStringLiteral("monthly"));
}
