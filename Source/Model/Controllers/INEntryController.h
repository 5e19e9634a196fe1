// Documents made with the database's defaults or from a base document, and the two changes that reach
// into a document's other values: its client (address, contact, layout, tax mode) and its exchange rate
// (the prices of its lines). Holds nothing but its context; made for each use on the context's thread.
// Nothing here saves.
#pragma once

#include "Platform/Foundation/Decimal.h"

#include <QDateTime>
#include <QString>

#include <optional>

class ManagedObjectContext;
class MOClient;
class MOEntry;
class MOEntryType;

class INEntryController
{
public:
    explicit INEntryController(ManagedObjectContext &context);
    INEntryController(const INEntryController &) = delete;
    INEntryController &operator=(const INEntryController &) = delete;

    // A new document of the type with the type's texts and layout in the default currency. No type
    // raises "No entryType given".
    MOEntry *createDefaultEntryWithType(MOEntryType *type);
    // The same for the type with exactly this type name (none raises "No entryType given").
    MOEntry *createDefaultEntryWithTypeName(const QString &typeName);
    // A follow-up of `base` (a document made from another one, or the next of a recurring series) with
    // the type's texts and the base's action dates, discount, tax mode, currency and rate, client,
    // contact, address and project. It keeps the base's layout when it is of the base's type. A document
    // of an attachable type is dated `now` and numbered at once. Lines, links and the recurrence are the
    // caller's. No base raises "Need source entry", then no type "No entryType given".
    MOEntry *createEntryWithType(MOEntryType *type, MOEntry *base, const QDateTime &now = QDateTime::currentDateTime());

    // Gives the document the client with its default address and contact, the client's layout (the
    // type's when the client is taken away) and the client's tax mode, else the database's.
    void assignClient(MOClient *client, MOEntry *entry);
    // Converts every line's price and cost price from the document's rate to `rate` (a missing or zero
    // one counting as 1) and stores the rate. No rate does nothing.
    void assignCurrencyRate(const std::optional<Decimal> &rate, MOEntry *entry);

    static const QString kUsesGrossPricesParameter; // "INUsesGrossPrices"

private:
    MOEntry *insertEntry(MOEntryType *type);

    ManagedObjectContext &m_context;
};
