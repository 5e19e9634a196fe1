/*
 * Builds the sample database the tests share. The short open makes a package folder inside the
 * temporary folder and hands its store path to the long open. The long open makes the coordinator
 * and context, fills the default content from a set of preferences, inserts the client and saves
 * once. The member invoice makers pass the stored context and client to the static ones, so they
 * need a successful open first.
 */
#include "SampleDatabase.h"

#include "Layout/Records/MOLayoutContent.h"
#include "Model/AmbrelModel.h"
#include "Model/Controllers/INClientController.h"
#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOLineItem.h"
#include "Storage/Defaults/INDBDefaults.h"
#include "Storage/Document/INDocumentProxyParams.h"
#include "Storage/NewDatabase/INDBDefaultContent.h"

#include <QDir>

bool SampleDatabase::open(Error *error)
{
    const QString package = dir.filePath(QStringLiteral("Shop.ambreldb3"));
    // mkpath makes the Database/device folders that the long open expects to exist already.
    if (!dir.isValid() || !QDir().mkpath(package + QStringLiteral("/Database/device")))
        return Error::set(error, Error::kAppDomain, Error::kAppCode, QStringLiteral("No temporary folder"));
    return open(package + QStringLiteral("/Database/device/Ambrel.db"), QStringLiteral("en_US"), error);
}

bool SampleDatabase::open(const QString &storePath, const QString &locale, Error *error)
{
    // The model is fetched here with the error so a failure is reported; the later call at
    // coordinator creation relies on this check.
    if (!AmbrelModel::currentModel(error))
        return false;
    coordinator = std::make_shared<PersistentStoreCoordinator>(AmbrelModel::currentModel());
    if (!coordinator->addPersistentStore(storePath, error))
        return false;
    context = std::make_unique<ManagedObjectContext>();
    context->setPersistentStoreCoordinator(coordinator);
    // The owner, the single locale and one VAT rate of 19 are handed to populateContext, which
    // makes the default content from them.
    const QVariantMap preferences {
        { QStringLiteral("storeOwner"),
          QVariantMap { { QStringLiteral("company"), QStringLiteral("Harbour Lane Studio") },
                        { QStringLiteral("street_nr"), QStringLiteral("Quay Street 14") },
                        { QStringLiteral("zip"), QStringLiteral("20457") },
                        { QStringLiteral("city"), QStringLiteral("Hamburg") } } },
        { QStringLiteral("locales"), QVariantList { locale } },
        { QStringLiteral("taxes"),
          QVariantList {
              QVariantMap { { QStringLiteral("name"), QStringLiteral("VAT") }, { QStringLiteral("value"), 19 } } } },
    };
    // The document parameters are completed from the defaults before the default content is made.
    INDocumentProxyParams params(*context);
    params.fillMissingValues(INDBDefaults::defaultParams(error));
    // Layouts of the default content are inserted through this function.
    INDBDefaultContent content(&MOLayoutContent::insertNewLayoutFromBundle);
    if (!content.populateContext(*context, preferences, error))
        return false;

    // The client joins the default content in the same save, so a failed save stores neither.
    client = insertClient(*context);
    return context->save(error);
}

MOClient *SampleDatabase::insertClient(ManagedObjectContext &context)
{
    MOClient *client = INClientController(context).createDefaultClient(NumberTearing::TearNext);
    client->setCompany(QStringLiteral("Fernwood Bakery"));
    client->setIsCompany(true);
    MOClientContact *contact = client->addNewClientContact();
    contact->setFirstName(QStringLiteral("Jonas"));
    contact->setLastName(QStringLiteral("Weber"));
    contact->setEmail(QStringLiteral("jonas@fernwood.example"));
    client->setDefaultContact(contact);
    MOAddress *address = client->addNewAddress();
    address->setRecipient(QStringLiteral("Fernwood Bakery"));
    address->setStreetNr(QStringLiteral("Mill Lane 7"));
    address->setZip(QStringLiteral("22085"));
    address->setCity(QStringLiteral("Hamburg"));
    client->setDefaultAddress(address);
    return client;
}

MOEntry *SampleDatabase::makeInvoice(const QList<std::tuple<QString, QString, QString>> &lines)
{
    // The context is dereferenced here, so this returns nothing useful unless open succeeded.
    return makeInvoice(*context, client, lines);
}

MOEntry *SampleDatabase::makeInvoice(ManagedObjectContext &context, MOClient *client,
                                     const QList<std::tuple<QString, QString, QString>> &lines)
{
    INEntryController entries(context);
    MOEntry *entry = entries.createDefaultEntryWithTypeName(QStringLiteral("Invoice"));
    entries.assignClient(client, entry);
    INEntryLineItemController lineItems(context);
    for (const auto &[title, quantity, price] : lines) {
        // The position is the current number of line items, so each line goes at the end: the
        // first is 0, the second 1.
        MOLineItem *line = lineItems.insertDefaultLineItemWithType(MOLineItem::kItem, entry->lineItems().size(), entry);
        line->setTitle(title);
        // Quantity and price arrive as decimal strings and are parsed here.
        line->setQuantity1(Decimal::fromString(quantity));
        line->setPrice(Decimal::fromString(price));
    }
    return entry;
}

MOEntry *SampleDatabase::makeLongInvoice(int count)
{
    return makeLongInvoice(*context, client, count);
}

MOEntry *SampleDatabase::makeLongInvoice(ManagedObjectContext &context, MOClient *client, int count)
{
    QList<std::tuple<QString, QString, QString>> lines;
    for (int i = 0; i < count; ++i)
        lines.append({ QStringLiteral("Position %1: consulting and design work").arg(i + 1), QString::number(1 + i % 7),
                       QStringLiteral("%1.50").arg(20 + i % 50) });
    return makeInvoice(context, client, lines);
}
