// A new database as the application makes one (its default content with the shipped layouts, a 19 %
// tax), with a client who has a contact with an e-mail address and an address, and a maker of draft
// invoices for that client. Shared by the sending and HTTP tests, the preview benchmark and the screenshot
// tool's windows (library ambrel_test_support). Main thread only.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QTemporaryDir>

#include <memory>
#include <tuple>

class MOClient;
class MOEntry;

struct SampleDatabase
{
    QTemporaryDir dir;
    std::shared_ptr<PersistentStoreCoordinator> coordinator;
    std::unique_ptr<ManagedObjectContext> context;
    MOClient *client = nullptr;

    // Makes the store in a new package in `dir` ("Shop.ambreldb3", the store under Database/device), its
    // default content for the United States and the client, and saves them; false with an error.
    bool open(Error *error);
    // The same with the store at `storePath` (its folder must exist) and the content for `locale`.
    bool open(const QString &storePath, const QString &locale, Error *error);

    // A draft invoice for the client with the given lines (title, quantity, price); not saved.
    MOEntry *makeInvoice(const QList<std::tuple<QString, QString, QString>> &lines);
    // A draft invoice of `count` lines of consulting work.
    MOEntry *makeLongInvoice(int count);

    // The same client and invoices in a context of the caller's (a database a workbench window opened):
    // "Fernwood Bakery", a company, with the contact Jonas Weber (jonas@fernwood.example) and an address
    // in Hamburg; neither is saved.
    static MOClient *insertClient(ManagedObjectContext &context);
    static MOEntry *makeInvoice(ManagedObjectContext &context, MOClient *client,
                                const QList<std::tuple<QString, QString, QString>> &lines);
    static MOEntry *makeLongInvoice(ManagedObjectContext &context, MOClient *client, int count);
};
