// Finalising a document (dating it, numbering it, booking stock for types that bring goods in, which
// locks it) and unlocking it again, with the prognosis that says beforehand whether finalising may go
// ahead. Holds nothing but its context; made for each use on the context's thread. Nothing here saves.
#pragma once

#include "Platform/Core/Error.h"

#include <QDateTime>
#include <QString>

class ManagedObjectContext;
class MOEntry;

class INEntryFinalizeController
{
public:
    // Posted with the document as object whenever it is finalised or unlocked.
    static const QString kEntryDidChangeSentStatusNotification; // "INEntryDidChangeSentStatusNotification"

    enum Prognosis {
        CanFinalize = 0,
        // Not enough in stock for at least one item of a document that takes goods out; no error.
        ShortOfStock = 2,
        // The error says why: no layout, no client, or no lines.
        CannotFinalize = 3,
    };
    enum class Inventory { Check, Ignore };
    enum class Numbering {
        KeepNumber, // a number already given stays; one without gets the next
        OverrideNumber, // numbered again from the type's format and the document's counters
    };

    explicit INEntryFinalizeController(ManagedObjectContext &context);
    INEntryFinalizeController(const INEntryFinalizeController &) = delete;
    INEntryFinalizeController &operator=(const INEntryFinalizeController &) = delete;

    // Whether the document can be finalised; changes nothing. The first failing test decides: stock
    // (documents that take goods out, unless ignored), layout, client, lines (unless attachable).
    Prognosis prognoseFinalizeEntry(const MOEntry *entry, Inventory inventory, Error *error = nullptr) const;

    // Sets the sent date, the document date when one is given, and the due date (the sent date when none
    // is given); replaces the lines' stock bookings with new ones dated `now` for types that bring goods
    // in; numbers the document; posts the status notification. Raises "Entry is already finalized" for a
    // finalised document whose type is not attachable, and "Prognose: %1" when the prognosis is not
    // CanFinalize: callers ask first.
    void finalizeEntry(MOEntry *entry, const QDateTime &sentDate, const QDateTime &entryDate, const QDateTime &dueDate,
                       Inventory inventory, Numbering numbering, const QDateTime &now = QDateTime::currentDateTime());
    // Back to a draft: the stock bookings of the lines go, sent and due date are cleared; number, counters
    // and document date stay. Posts the status notification.
    void unlockEntry(MOEntry *entry);

    // Books every line with an item and a quantity above 0 into stock, whether or not it has a price; a
    // line booked before is booked anew rather than twice.
    void addStocksToEntry(MOEntry *entry, const QDateTime &date);
    // Deletes the stock bookings of the document's lines.
    void removeStocksFromEntry(MOEntry *entry);
    // Posts kEntryDidChangeSentStatusNotification and announces a change of the sold quantity of every
    // item on the document's lines.
    void notifyStatusChangeForEntry(MOEntry *entry);

private:
    void checkEntry(const MOEntry *entry) const;

    ManagedObjectContext &m_context;
};
