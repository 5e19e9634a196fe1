/*
 * Finds or makes the large database package that the benchmarks read, one package for each shape.
 * The constructor builds a package name from the shape, the current model version and
 * kGeneratorVersion. When that package's store file is missing, it first migrates a package of an
 * earlier model version; if there is none, it generates a new one. Generation creates an empty
 * database with fixed preferences inside a .partial folder, has Filler insert clients, then items,
 * then documents in saved batches drawn from one seeded generator, and only then renames the
 * folder into place. services() and copyStore() hand the result to benchmarks, with the settings
 * file kept beside the packages.
 */
#include "LargeDatabase.h"
#include "BenchStore.h"

#include "Layout/Records/MOLayoutContent.h"
#include "Migration/Store/INStoreMigration.h"
#include "Model/AmbrelModel.h"
#include "Model/Controllers/INClientController.h"
#include "Model/Controllers/INEntryController.h"
#include "Model/Controllers/INEntryFinalizeController.h"
#include "Model/Controllers/INEntryLineItemController.h"
#include "Model/Controllers/INItemController.h"
#include "Model/Entities/MOAddress.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOClientContact.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOItemGroup.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOPayment.h"
#include "Model/Entities/MOTaxGroup.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/UserDefaults.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/Migration/ModelVersionManifest.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Storage/Document/AmbrelDocumentServices.h"
#include "Storage/Document/INDBCreator.h"
#include "Storage/Document/INDocumentController.h"
#include "Storage/NewDatabase/INDBDefaultContent.h"
#include "Storage/Package/StoreCopy.h"

#include <QDir>
#include <QElapsedTimer>
#include <QSettings>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <random>

#ifndef AMBREL_BENCH_DATA_DIR
#error "AMBREL_BENCH_DATA_DIR names the folder under the build folder where generated databases are kept"
#endif

// storePath, migrateEarlier and generate all build store paths as Database/<this>/Ambrel.db inside
// a package.
const QString LargeDatabase::kDeviceID = QStringLiteral("BENCHDEVICE");

namespace {

// Changes to what the generator makes bump this, so that packages made before are not reused.
constexpr int kGeneratorVersion = 1;
// This is a fixed seed, so each run draws the same sequence from m_random with a given standard
// library, and a package found by name holds what generating it again would make.
constexpr std::uint64_t kSeed = 20'260'101;
// Documents per saved batch; the context is reset after each, so memory does not grow with the store.
constexpr int kDocumentsPerBatch = 500;
// Clients and items are saved, and their context dropped, after every 500, as documents are after
// every kDocumentsPerBatch.
constexpr int kObjectsPerBatch = 500; // clients and items
// Only invoices older than this many days can get a payment. The payment date falls 1 to this many
// days after the document date.
constexpr int kDaysToPay = 21;
// The due date is the finalising date plus this many days.
constexpr int kDueDays = 14;

// Packages, their .partial folders and settings.ini all live in this build-given folder.
QString dataFolder()
{
    return QStringLiteral(AMBREL_BENCH_DATA_DIR);
}

// These are the preferences INDBCreator gets for a new database. insertItems looks up the tax
// group by the name "Reduced VAT" given here, so the two strings must stay the same.
QVariantMap preferences()
{
    return {
        { QStringLiteral("storeOwner"),
          QVariantMap { { QStringLiteral("company"), QStringLiteral("Northwind Workshop") },
                        { QStringLiteral("firstName"), QStringLiteral("Ada") },
                        { QStringLiteral("lastName"), QStringLiteral("Brennan") },
                        { QStringLiteral("street_nr"), QStringLiteral("Harbour Road 3") },
                        { QStringLiteral("zip"), QStringLiteral("20457") },
                        { QStringLiteral("city"), QStringLiteral("Hamburg") } } },
        { QStringLiteral("locales"), QVariantList { QStringLiteral("de_DE") } },
        { QStringLiteral("taxes"),
          QVariantList { QVariantMap { { QStringLiteral("name"), QStringLiteral("VAT") }, { QStringLiteral("value"), 19 } },
                         QVariantMap { { QStringLiteral("name"), QStringLiteral("Reduced VAT") },
                                       { QStringLiteral("value"), 7 } } } },
        { QStringLiteral("paymentTypes"), QVariantList { QVariantMap { { QStringLiteral("name"), QStringLiteral("Bank transfer") } } } },
    };
}

// Any failed save ends the process, so generation never goes on with a store that lacks a batch.
void save(ManagedObjectContext &context)
{
    Error error;
    if (!context.save(&error))
        qFatal("LargeDatabase: saving failed: %s", qPrintable(error.toString()));
}

// Returns every object of T's entity in the context, cast down without checks. T must declare
// kEntityName, and its fetch must yield only T objects.
template<class T> QList<T *> fetchAll(ManagedObjectContext &context)
{
    QList<T *> objects;
    for (ManagedObject *object : context.executeFetchRequest(FetchRequest(QString::fromLatin1(T::kEntityName))))
        objects.append(static_cast<T *>(object));
    return objects;
}

// These are the pools that pick() draws from. Company names and emails also carry a running
// number, so they stay distinct despite the short lists.
const QStringList kFirstNames { "Anna", "Ben", "Clara", "David", "Eva", "Felix", "Greta", "Hugo", "Ida", "Jonas",
                                "Kira", "Lukas", "Mia", "Noah", "Olga", "Paul" };
const QStringList kLastNames { "Bauer", "Fischer", "Hoffmann", "Keller", "Lange", "Meyer", "Neumann", "Richter",
                               "Schmidt", "Vogel", "Wagner", "Weber", "Winter", "Zimmermann" };
const QStringList kTrades { "Bakery", "Joinery", "Studio", "Garage", "Dental Practice", "Bookshop", "Florist",
                            "Architects", "Printing", "Catering" };
const QStringList kGoods { "Consulting hour", "Oak shelf", "Installation", "Maintenance visit", "Design draft",
                           "Steel bracket", "Delivery", "Workshop day", "Paint, 5 l", "Spare part" };

// What kind of document is made, with its share of all documents.
struct DocumentKind
{
    const char *typeName;
    int weight;
};
// The weights add up to 100, so each weight reads as a percentage. pickKind sums them itself, so
// changing one still gives a valid draw.
const DocumentKind kKinds[] = {
    { "Invoice", 60 }, { "Estimate", 15 }, { "DeliveryNote", 10 }, { "OrderConfirmation", 8 }, { "CreditNote", 4 },
    { "Reminder", 3 }, // made for an overdue invoice, attached to it
};

// Fills an opened store from a single mt19937_64. Clients, items and documents are made in that
// order, and every draw shifts all the later ones. Changing or reordering a draw therefore changes
// the whole database, which kGeneratorVersion keeps apart from packages made before.
class Filler
{
public:
    Filler(const LargeDatabase::Shape &shape, std::shared_ptr<PersistentStoreCoordinator> coordinator)
        : m_shape(shape)
        , m_coordinator(std::move(coordinator))
        , m_random(kSeed)
    { }

    void fill()
    {
        QElapsedTimer timer;
        timer.start();
        insertClients();
        insertItems();
        std::fprintf(stderr, "LargeDatabase: %d clients and %d items in %.1f s\n", m_shape.clients, m_shape.items,
                     double(timer.elapsed()) / 1000);
        insertDocuments(timer);
    }

private:
    // Both ends are inclusive. For example, uniform(1, 100) <= 70 holds for 70 of the 100 values,
    // so chance(70) is true 70 percent of the time.
    int uniform(int low, int high) { return std::uniform_int_distribution<int>(low, high)(m_random); }
    bool chance(int percent) { return uniform(1, 100) <= percent; }
    // The list must not be empty, or the draw would be uniform(0, -1).
    template<class T> const T &pick(const QList<T> &list) { return list[uniform(0, int(list.size()) - 1)]; }

    void insertClients()
    {
        // done advances in the inner loop. Each outer pass uses a fresh context for up to
        // kObjectsPerBatch clients and saves it, so 1,250 clients take batches of 500, 500 and
        // 250.
        for (int done = 0; done < m_shape.clients;) {
            const auto context = newBenchContext(m_coordinator);
            INClientController clients(*context);
            for (int i = 0; i < kObjectsPerBatch && done < m_shape.clients; ++i, ++done) {
                MOClient *client = clients.createDefaultClient(NumberTearing::TearNext);
                const QString first = pick(kFirstNames);
                const QString last = pick(kLastNames);
                // About 70 percent of clients are companies; the rest are persons with no company
                // name.
                const bool company = chance(70);
                client->setIsCompany(company);
                if (company)
                    client->setCompany(QStringLiteral("%1 %2 %3").arg(last, pick(kTrades)).arg(done + 1));
                MOClientContact *contact = client->addNewClientContact();
                contact->setFirstName(first);
                contact->setLastName(last);
                // The address is lower-cased and carries done + 1, so two clients drawn with the
                // same names still differ.
                contact->setEmail(QStringLiteral("%1.%2%3@example.org").arg(first, last).arg(done + 1).toLower());
                client->setDefaultContact(contact);
                MOAddress *address = client->addNewAddress();
                // The recipient is the company name for companies and the contact's full name
                // otherwise.
                address->setRecipient(company ? client->company() : first + QLatin1Char(' ') + last);
                address->setStreetNr(QStringLiteral("Market Street %1").arg(uniform(1, 200)));
                address->setZip(QString::number(uniform(10000, 99999)));
                address->setCity(QStringLiteral("Hamburg"));
                client->setDefaultAddress(address);
            }
            save(*context);
        }
    }

    void insertItems()
    {
        const auto context = newBenchContext(m_coordinator);
        // A second item group taxed at the reduced rate, so documents mix two tax groups.
        MOItemGroup *reduced = MOItemGroup::insertItemGroupInManagedObjectContext(*context);
        reduced->setName(QStringLiteral("Reduced"));
        // If no tax group is named "Reduced VAT", the group's tax group is not set here.
        for (MOTaxGroup *taxGroup : fetchAll<MOTaxGroup>(*context)) {
            if (taxGroup->name() == QStringLiteral("Reduced VAT"))
                reduced->setTaxGroup(taxGroup);
        }
        save(*context);
        for (int done = 0; done < m_shape.items;) {
            const auto batch = newBenchContext(m_coordinator);
            // Each batch has its own context, so the group is read into it by ID rather than
            // reusing the pointer from the first context.
            auto *reducedHere = static_cast<MOItemGroup *>(batch->existingObjectWithID(reduced->objectID()));
            INItemController items(*batch);
            for (int i = 0; i < kObjectsPerBatch && done < m_shape.items; ++i, ++done) {
                MOItem *item = items.createDefaultItem(NumberTearing::TearNext);
                item->setTitle(QStringLiteral("%1 %2").arg(pick(kGoods)).arg(done + 1));
                // The cost is cents times 40 to 80 divided by 100, using integer division, so it
                // truncates: for example, 199 at 45 gives 8955 / 100 = 89.
                const qint64 cents = uniform(150, 250'000);
                item->setPrice(Decimal(cents, -2));
                item->setCostPrice(Decimal(cents * uniform(40, 80) / 100, -2));
                // About a quarter of the items join the reduced group; the rest keep the group
                // that createDefaultItem gave them.
                if (chance(25))
                    item->setItemGroup(reducedHere);
            }
            save(*batch);
        }
    }

    // Dates spread over the ten years, in order, so that numbers grow with dates as they do in a business.
    std::vector<QDate> documentDates()
    {
        // Offsets are drawn from 0 to days inclusive, so both firstDay and lastDay can occur.
        const qint64 days = LargeDatabase::firstDay().daysTo(LargeDatabase::lastDay());
        std::vector<QDate> dates;
        dates.reserve(std::size_t(m_shape.documents));
        for (int i = 0; i < m_shape.documents; ++i)
            dates.push_back(LargeDatabase::firstDay().addDays(uniform(0, int(days))));
        // Sorting after drawing means dates[i] belongs to the i-th document made.
        std::sort(dates.begin(), dates.end());
        return dates;
    }

    const char *pickKind()
    {
        int total = 0;
        for (const DocumentKind &kind : kKinds)
            total += kind.weight;
        // This is a roulette draw: subtract the weights in order until roll reaches zero or below.
        // For example, roll 72 minus Invoice's 60 leaves 12, and minus Estimate's 15 leaves -3, so
        // the result is Estimate.
        int roll = uniform(1, total);
        for (const DocumentKind &kind : kKinds) {
            roll -= kind.weight;
            if (roll <= 0)
                return kind.typeName;
        }
        // This is not reached while all weights are positive, because subtracting the last weight
        // always brings roll to zero or below.
        return kKinds[0].typeName;
    }

    void insertDocuments(const QElapsedTimer &timer)
    {
        const std::vector<QDate> dates = documentDates();
        std::vector<ManagedObjectID> clientIDs, itemIDs;
        {
            const auto context = newBenchContext(m_coordinator);
            // All client and item IDs are read once in a short-lived context. Each batch turns IDs
            // back into objects in its own context.
            for (MOClient *client : fetchAll<MOClient>(*context))
                clientIDs.push_back(client->objectID());
            for (MOItem *item : fetchAll<MOItem>(*context))
                itemIDs.push_back(item->objectID());
        }
        // Invoices not paid yet, for reminders: kept by ID, as each batch has a context of its own.
        std::vector<ManagedObjectID> unpaid;
        // next indexes dates and also counts the documents made so far, which the progress line
        // prints.
        std::size_t next = 0;
        // One context serves every batch and is reset after each save.
        const auto context = newBenchContext(m_coordinator);
        while (next < dates.size()) {
            // Batch only refers to the ID vectors, which outlive it.
            Batch batch { *context, clientIDs, itemIDs };
            const std::size_t end = std::min(dates.size(), next + kDocumentsPerBatch);
            std::vector<std::pair<MOEntry *, QDate>> newInvoices;
            for (; next < end; ++next) {
                const QDate date = dates[next];
                const QString typeName = QString::fromLatin1(pickKind());
                // A reminder needs an unpaid invoice. When none exists yet, the next line makes an
                // invoice in its place.
                if (typeName == QStringLiteral("Reminder") && !unpaid.empty()) {
                    insertReminder(batch, unpaid, date);
                    continue;
                }
                MOEntry *entry = insertDocument(batch, typeName == QStringLiteral("Reminder") ? QStringLiteral("Invoice") : typeName, date);
                // Only sent invoices are candidates; whether they have payments is checked after
                // the save.
                if (entry->isSent() && entry->entryType()->typeName() == QStringLiteral("Invoice"))
                    newInvoices.emplace_back(entry, date);
            }
            save(*context);
            // These pointers are read before context->reset() below, which would drop them.
            for (const auto &[invoice, date] : newInvoices) {
                if (invoice->payments().isEmpty())
                    unpaid.push_back(invoice->objectID());
            }
            // Keeps only the 2,000 most recently added unpaid invoices, dropping from the front,
            // so 2,300 entries lose their first 300.
            if (unpaid.size() > 2000)
                unpaid.erase(unpaid.begin(), unpaid.begin() + std::ptrdiff_t(unpaid.size() - 2000));
            // Saved: the context forgets the batch and lets go of its objects, so memory stays bounded.
            context->reset();
            context->releaseUnusedObjects();
            std::fprintf(stderr, "LargeDatabase: %zu / %d documents, %.1f s\n", next, m_shape.documents,
                         double(timer.elapsed()) / 1000);
        }
    }

    // The objects one batch works with, read in its own context on first use.
    struct Batch
    {
        ManagedObjectContext &context;
        const std::vector<ManagedObjectID> &clientIDs;
        const std::vector<ManagedObjectID> &itemIDs;

        template<class T> T *object(const ManagedObjectID &objectID)
        {
            return static_cast<T *>(context.existingObjectWithID(objectID));
        }
    };

    MOEntry *insertDocument(Batch &batch, const QString &typeName, const QDate &date)
    {
        ManagedObjectContext &context = batch.context;
        INEntryController entries(context);
        MOEntry *entry = entries.createDefaultEntryWithTypeName(typeName);
        // A random client, read by ID into this batch's context, is also the payer of any payment
        // below.
        auto *client = batch.object<MOClient>(batch.clientIDs[std::size_t(uniform(0, int(batch.clientIDs.size()) - 1))]);
        entries.assignClient(client, entry);
        // Documents are dated at nine o'clock on the drawn day; reminders get ten o'clock.
        const QDateTime dated(date, QTime(9, 0));
        entry->setEntryDate(dated);
        entry->setSubject(QStringLiteral("%1 of %2").arg(typeName, date.toString(Qt::ISODate)));
        QList<MOItem *> chosen;
        // linesPerDocument items are drawn, with repeats allowed, and each gets a quantity of 1 to
        // 20.
        for (int i = 0; i < m_shape.linesPerDocument; ++i)
            chosen.append(batch.object<MOItem>(batch.itemIDs[std::size_t(uniform(0, int(batch.itemIDs.size()) - 1))]));
        const QList<MOLineItem *> lines = INEntryLineItemController(context).insertNewLineItemsWithItems(chosen, 0, entry);
        for (MOLineItem *line : lines)
            line->setQuantity1(Decimal(uniform(1, 20)));
        // One document in ten gets a discount rate of 2 to 10.
        if (chance(10))
            entry->setDiscountRate(Decimal(uniform(2, 10)));

        // Older documents are nearly all finalised; the last two months hold most of the drafts.
        const qint64 age = date.daysTo(LargeDatabase::lastDay());
        // Drafts return here unfinalised, so they get no payment.
        if (!chance(age > 60 ? 95 : 40))
            return entry;
        // Estimates older than 30 days get status 1 in 60 percent of cases and 2 otherwise.
        if (typeName == QStringLiteral("Estimate")) {
            if (age > 30)
                entry->setStatus(chance(60) ? 1 : 2);
        }
        INEntryFinalizeController finalizer(context);
        Error error;
        // Checking the prognosis first stops generation with the error's text when a document
        // cannot be finalised.
        if (finalizer.prognoseFinalizeEntry(entry, INEntryFinalizeController::Inventory::Ignore, &error)
            != INEntryFinalizeController::CanFinalize)
            qFatal("LargeDatabase: a document cannot be finalised: %s", qPrintable(error.toString()));
        // The document is finalised at its own date and time, due kDueDays later, with inventory
        // ignored and its number kept.
        finalizer.finalizeEntry(entry, dated, dated, dated.addDays(kDueDays), INEntryFinalizeController::Inventory::Ignore,
                                INEntryFinalizeController::Numbering::KeepNumber, dated);
        // Of the invoices older than kDaysToPay, 92 percent get one payment. 5 percent of those
        // pay the gross halved and rounded to two places, which still leaves them with a payment,
        // so they are not unpaid candidates.
        if (typeName == QStringLiteral("Invoice") && age > kDaysToPay && chance(92)) {
            const bool partly = chance(5);
            auto *payment = context.insertNewObject<MOPayment>(QString::fromLatin1(MOPayment::kEntityName));
            payment->setAmount(partly ? (entry->gross() / Decimal(2)).rounded(2) : entry->gross());
            // The payment date falls 1 to kDaysToPay days after the document's date.
            payment->setPaymentDate(dated.addDays(uniform(1, kDaysToPay)));
            payment->setCurrency(entry->currency());
            payment->setClient(client);
            entry->addToPayments(payment);
        }
        return entry;
    }

    void insertReminder(Batch &batch, std::vector<ManagedObjectID> &unpaid, const QDate &date)
    {
        // The chosen invoice is removed from the list, so no invoice gets a second reminder from
        // here.
        const std::size_t index = std::size_t(uniform(0, int(unpaid.size()) - 1));
        auto *invoice = batch.object<MOEntry>(unpaid[index]);
        unpaid.erase(unpaid.begin() + std::ptrdiff_t(index));
        MOEntryType *reminderType = MOEntryType::entryTypeForTypeName(QStringLiteral("Reminder"), batch.context);
        // The reminder is made from the invoice at ten o'clock on the drawn day and recorded as
        // the invoice's destination entry.
        MOEntry *reminder = INEntryController(batch.context).createEntryWithType(reminderType, invoice, QDateTime(date, QTime(10, 0)));
        invoice->addDestinationEntry(reminder);
    }

    LargeDatabase::Shape m_shape;
    std::shared_ptr<PersistentStoreCoordinator> m_coordinator;
    // Seeded with kSeed in the constructor, this is the only source of randomness, so the order of
    // draws decides the content.
    std::mt19937_64 m_random;
};

} // namespace

// These fixed bounds are read by documentDates and by the draft or finalised split in
// insertDocument.
QDate LargeDatabase::firstDay()
{
    return QDate(2016, 1, 1);
}

QDate LargeDatabase::lastDay()
{
    return QDate(2025, 12, 31);
}

LargeDatabase::LargeDatabase(const Shape &shape)
    : m_shape(shape)
{
    // The application object is made before anything else, since generation and migration run
    // document code.
    ensureBenchApplication();
    QDir().mkpath(dataFolder());
    // The device id of the package's store folder, kept where the packages are.
    m_defaults = std::make_unique<UserDefaults>(
        std::make_unique<QSettings>(dataFolder() + QStringLiteral("/settings.ini"), QSettings::IniFormat));
    // The value is stored under the key kDeviceID in these settings, which services() passes on as
    // the documents' defaults.
    m_defaults->setValue(kDeviceID, QStringLiteral("UniqueDeviceID"));
    // "<version>" stands for the model version's name.
    const QString key = QStringLiteral("LargeDatabase-%1d-%2l-%3c-%4i-<version>-g%5")
                            .arg(shape.documents)
                            .arg(shape.linesPerDocument)
                            .arg(shape.clients)
                            .arg(shape.items)
                            .arg(kGeneratorVersion);
    // The current model version fills the placeholder, so each model version has its own package.
    // migrateEarlier fills it with older versions to look for a package to migrate.
    m_packagePath = dataFolder() + QLatin1Char('/')
        + QString(key).replace(QStringLiteral("<version>"), AmbrelModel::currentModel()->versionName())
        + QStringLiteral(".ambreldb3");
    // The store file's presence decides reuse. generate and migrateEarlier only rename a finished
    // folder into place, so a store at this path is a complete one.
    if (!QFileInfo::exists(storePath()) && !migrateEarlier(m_packagePath, key))
        generate(m_packagePath);
}

LargeDatabase::~LargeDatabase() = default;

const LargeDatabase &LargeDatabase::standard()
{
    // Made on the first call with the default shape and kept for the rest of the process.
    static const LargeDatabase database { Shape {} };
    return database;
}

QString LargeDatabase::storePath() const
{
    return m_packagePath + QStringLiteral("/Database/") + kDeviceID + QStringLiteral("/Ambrel.db");
}

const LargeDatabase &LargeDatabase::forBenchmarks()
{
    // The environment variable changes only the document count; every other field keeps Shape's
    // defaults. toInt gives 0 for text that is not a number.
    static const LargeDatabase *large = [] {
        const QByteArray documents = qgetenv("AMBREL_LARGE_DATABASE_DOCUMENTS");
        if (documents.isEmpty())
            return &standard();
        Shape shape;
        shape.documents = documents.toInt();
        return static_cast<const LargeDatabase *>(new LargeDatabase(shape));
    }();
    return *large;
}

QString LargeDatabase::copyStore(const QString &folder) const
{
    QDir().mkpath(folder);
    const QString copy = folder + QStringLiteral("/Ambrel.db");
    // Any earlier copy is removed, so StoreCopy starts from a missing file. The package's own
    // store is only read.
    QFile::remove(copy);
    Error error;
    if (!StoreCopy::copyStore(storePath(), copy, &error))
        qFatal("LargeDatabase: copying the store failed: %s", qPrintable(error.toString()));
    return copy;
}

INDocumentServices LargeDatabase::services() const
{
    Error error;
    // These are the standard document services with this database's settings as defaults. A null
    // model means they could not be made, which ends the process.
    INDocumentServices services = AmbrelDocumentServices::standard(&error);
    if (!services.model)
        qFatal("LargeDatabase: %s", qPrintable(error.toString()));
    services.defaults = m_defaults.get();
    return services;
}

bool LargeDatabase::migrateEarlier(const QString &packagePath, const QString &key) const
{
    // Walks the manifest's version names from last to first, leaving out the current one. The
    // first older package that has a store is migrated; the function returns false when there is
    // none, so the constructor generates one instead.
    QStringList earlier = ModelVersionManifest::shared()->versionNames();
    earlier.removeAll(AmbrelModel::currentModel()->versionName());
    for (auto version = earlier.crbegin(); version != earlier.crend(); ++version) {
        const QString older = dataFolder() + QLatin1Char('/') + QString(key).replace(QStringLiteral("<version>"), *version)
            + QStringLiteral(".ambreldb3");
        if (!QFileInfo::exists(older + QStringLiteral("/Database/") + kDeviceID + QStringLiteral("/Ambrel.db")))
            continue;
        std::fprintf(stderr, "LargeDatabase: migrating %s into %s (once)\n", qPrintable(older), qPrintable(packagePath));
        const QString partialFolder = packagePath + QStringLiteral(".partial");
        QDir(partialFolder).removeRecursively();
        QDir().mkpath(partialFolder);
        const QString partial = partialFolder + QLatin1Char('/') + QFileInfo(packagePath).fileName();
        // The older package is copied into the .partial folder and migrated there, so the package
        // itself is left as it was.
        std::filesystem::copy(older.toStdString(), partial.toStdString(), std::filesystem::copy_options::recursive);
        QElapsedTimer timer;
        timer.start();
        Error error;
        if (!INStoreMigration::migrateStore(partial + QStringLiteral("/Database/") + kDeviceID + QStringLiteral("/Ambrel.db"),
                                            *AmbrelModel::currentModel(), {}, &error))
            qFatal("LargeDatabase: the migration failed: %s", qPrintable(error.toString()));
        std::fprintf(stderr, "LargeDatabase: migrated in %.1f s\n", double(timer.elapsed()) / 1000.0);
        // The rename happens only after a successful migration. A failure ends the process first,
        // leaving just the .partial folder, which the next run removes before starting again.
        QDir().rename(partial, packagePath);
        QDir(partialFolder).removeRecursively();
        return true;
    }
    return false;
}

void LargeDatabase::generate(const QString &packagePath) const
{
    // Made in a folder of its own and moved into place when complete: an interrupted run leaves nothing
    // that a later run would take for a finished database.
    const QString partialFolder = packagePath + QStringLiteral(".partial");
    // A leftover folder from an interrupted run is cleared first.
    QDir(partialFolder).removeRecursively();
    QDir().mkpath(partialFolder);
    const QString partial = partialFolder + QLatin1Char('/') + QFileInfo(packagePath).fileName();
    std::fprintf(stderr, "LargeDatabase: making %s (once; later runs reuse it)\n", qPrintable(packagePath));

    Error error;
    // A local center and controller serve only the creation of this database.
    NotificationCenter center;
    INDocumentController controller(center);
    INDBDefaultContent content(&MOLayoutContent::insertNewLayoutFromBundle);
    if (!INDBCreator::createDatabaseAtPath(partial, preferences(), services(), &content, controller, center, &error))
        qFatal("LargeDatabase: the new database could not be made: %s", qPrintable(error.toString()));
    {
        const QString store = partial + QStringLiteral("/Database/") + kDeviceID + QStringLiteral("/Ambrel.db");
        // The coordinator's only owner here is the temporary Filler, so it goes away before the
        // folder is renamed.
        Filler(m_shape, openBenchStore(store)).fill();
    }
    QDir().rename(partial, packagePath);
    QDir(partialFolder).removeRecursively();
}
