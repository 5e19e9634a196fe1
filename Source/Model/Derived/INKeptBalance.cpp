#include "Model/Derived/INKeptBalance.h"

#include "Model/Base/MOBase.h"
#include "Model/Derived/ChangedKeys.h"
#include "Model/Derived/INKeptAmounts.h"
#include "Model/Derived/KeptFiguresRepair.h"
#include "Model/Entities/MOClient.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOPayment.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/Predicates/Predicate.h"

#include <QSet>

#include <algorithm>
#include <memory>

namespace {

const QString kLinkEntity = QStringLiteral("EntryLink");
constexpr int kDocumentsPerPage = 500;
// The figures keepBalances computes once a save: a document's balance, and those of the documents linked to it.
constexpr char kBalance[] = "balance";
constexpr char kBalancesOfLinks[] = "balancesOfLinks";

// The objects a to-one key of `object` names now and as last saved.
QList<ManagedObject *> objectsNamed(const ManagedObject &object, const QString &key)
{
    QList<ManagedObject *> named;
    if (!object.isDeleted()) {
        if (ManagedObject *now = ManagedObject::fromVariant(object.valueForKey(key)))
            named.append(now);
    }
    if (!object.isInserted()) {
        const QVariant saved = object.committedValuesForKeys({ key }).value(key);
        if (ManagedObject *before = ManagedObject::fromVariant(saved); before && !named.contains(before))
            named.append(before);
    }
    return named;
}

// The documents a to-one key of `object` names now and as last saved.
QList<MOEntry *> documentsNamed(const ManagedObject &object, const QString &key)
{
    QList<MOEntry *> documents;
    for (ManagedObject *named : objectsNamed(object, key)) {
        if (auto *document = dynamic_cast<MOEntry *>(named))
            documents.append(document);
    }
    return documents;
}

// The links of a document as last saved, at both of its ends.
QList<ManagedObject *> linksAsSaved(const ManagedObject &document)
{
    QList<ManagedObject *> links;
    if (document.isInserted())
        return links;
    for (const QVariant &saved : document.committedValuesForKeys({ QStringLiteral("sourceLinks"), QStringLiteral("destinationLinks") })) {
        for (const QVariant &element : saved.toList()) {
            if (ManagedObject *link = ManagedObject::fromVariant(element))
                links.append(link);
        }
    }
    return links;
}

// The documents whose kept figures the context's unsaved changes may have moved (unsavedChangesReach).
INKeptAmounts::UnsavedDocuments documentsWithUnsavedChanges(ManagedObjectContext &context)
{
    // Too many to follow: every document counts as reached, as a save of them would keep many figures anew.
    if (ChangedKeys::tooManyToFollow(context))
        return { {}, true };
    INKeptAmounts::UnsavedDocuments unsaved = INKeptAmounts::documentsWithUnsavedChanges(context);
    if (unsaved.everyDocument)
        return unsaved;
    const auto add = [&unsaved](MOEntry *document) {
        if (document && !unsaved.documents.contains(document))
            unsaved.documents.append(document);
    };
    const QList<ManagedObject *> changed[] = { context.insertedObjects(), context.updatedObjects(),
                                               context.deletedObjects() };
    for (const QList<ManagedObject *> &objects : changed) {
        for (ManagedObject *object : objects) {
            const QString &entity = object->entity().name();
            if (entity == QLatin1String(MOEntry::kEntityName)) {
                add(dynamic_cast<MOEntry *>(object));
                // A deleted document's links go with it, cut before the save: the documents it was linked
                // to are those of its links as saved.
                if (object->isDeleted()) {
                    for (const ManagedObject *link : linksAsSaved(*object)) {
                        for (const QString &end : { QStringLiteral("sourceEntry"), QStringLiteral("destinationEntry") }) {
                            for (MOEntry *document : documentsNamed(*link, end))
                                add(document);
                        }
                    }
                }
            } else if (entity == QLatin1String(MOPayment::kEntityName)) {
                for (MOEntry *document : documentsNamed(*object, QStringLiteral("entry")))
                    add(document);
            } else if (entity == kLinkEntity) {
                for (const QString &end : { QStringLiteral("sourceEntry"), QStringLiteral("destinationEntry") }) {
                    for (MOEntry *document : documentsNamed(*object, end))
                        add(document);
                }
            } else if (entity == QLatin1String(MOEntryType::kEntityName)) {
                // A type's balance kind decides every balance of its documents, as a save clears them
                // (objectWillSave). A new document moves its type's number counter, which no balance reads.
                if (object->isInserted() || object->isDeleted() || ChangedKeys::any(*object, { "balanceType" }))
                    return { {}, true };
            }
        }
    }
    // A balance subtracts the open balances of the documents linked to it.
    for (qsizetype at = 0, reached = unsaved.documents.size(); at < reached; ++at) {
        auto *document = dynamic_cast<MOEntry *>(unsaved.documents.at(at));
        if (document && document->isValid() && !document->isDeleted()) {
            for (MOEntry *linked : document->referenceEntries())
                add(linked);
        }
    }
    return unsaved;
}

// What the unsaved changes of a context reach, worked out once for each state of it (its change counter).
// By object ID: a reached document let go and read again is another object at another address.
struct Reach
{
    std::weak_ptr<const ManagedObjectContext::ChangeCounter> counter; // of the context worked out for
    quint64 count = 0;
    bool everyDocument = false;
    QSet<ManagedObjectID> documents;
    QSet<qint64> storedDocuments; // their keys in the store
    // The clients of the documents reached, as saved and as they are, of changed payments, and the clients
    // changed themselves: a client's status reads its documents' kept figures.
    QSet<qint64> storedClients;
};

// The reach of `context`'s unsaved changes as they are now; null where nothing is unsaved, or while it is
// being worked out (reading the links of a reached document may fetch, and a fetch asks for the reach).
const Reach *currentReach(ManagedObjectContext &context)
{
    thread_local Reach reach;
    thread_local bool working = false;
    // Every document stays reached until a context is seen with nothing unsaved: a save changes the context
    // between two questions (the figures it keeps), and a long one would work it out again for each. Asked
    // first, without the counter (a shared pointer): a list asks for every row, mostly with nothing unsaved.
    if (!context.hasChanges()) {
        if (reach.everyDocument)
            reach = Reach();
        return nullptr;
    }
    if (working)
        return nullptr;
    const std::shared_ptr<const ManagedObjectContext::ChangeCounter> counter = context.changeCounter();
    const bool sameContext = reach.counter.lock() == counter;
    if (sameContext && reach.everyDocument)
        return &reach;
    const quint64 count = counter->load(std::memory_order_acquire);
    if (sameContext && reach.count == count)
        return &reach;
    working = true;
    const INKeptAmounts::UnsavedDocuments found = documentsWithUnsavedChanges(context);
    reach.counter = counter;
    reach.count = count;
    reach.everyDocument = found.everyDocument;
    reach.documents.clear();
    reach.storedDocuments.clear();
    reach.storedClients.clear();
    const auto addClient = [&](const ManagedObject *client) {
        if (client && !client->objectID().isTemporaryID())
            reach.storedClients.insert(client->objectID().key());
    };
    for (const ManagedObject *object : found.documents) {
        reach.documents.insert(object->objectID());
        if (!object->objectID().isTemporaryID())
            reach.storedDocuments.insert(object->objectID().key());
        if (object->isValid()) {
            for (const ManagedObject *client : objectsNamed(*object, QStringLiteral("client")))
                addClient(client);
        }
    }
    if (!reach.everyDocument) {
        for (const QList<ManagedObject *> &objects :
             { context.insertedObjects(), context.updatedObjects(), context.deletedObjects() }) {
            for (const ManagedObject *object : objects) {
                const QString &entity = object->entity().name();
                if (entity == QLatin1String(MOClient::kEntityName)) {
                    addClient(object);
                } else if (entity == QLatin1String(MOPayment::kEntityName)) {
                    for (const ManagedObject *client : objectsNamed(*object, QStringLiteral("client")))
                        addClient(client);
                }
            }
        }
    }
    working = false;
    return &reach;
}

} // namespace

bool INKeptBalance::unsavedChangesReach(const MOEntry &document)
{
    ManagedObjectContext *context = document.managedObjectContext();
    if (!context)
        return false;
    const Reach *reach = currentReach(*context);
    return context->hasChanges() && (!reach || reach->everyDocument || reach->documents.contains(document.objectID()));
}

namespace {

// The keys of `stored` of the reach: empty where nothing is unsaved, none where every document is reached.
std::optional<QSet<qint64>> storedReached(ManagedObjectContext &context, QSet<qint64> Reach::*stored)
{
    const Reach *reach = currentReach(context);
    if (!context.hasChanges())
        return QSet<qint64>();
    if (!reach || reach->everyDocument)
        return std::nullopt;
    return reach->*stored;
}

} // namespace

std::optional<QSet<qint64>> INKeptBalance::storedDocumentsReached(ManagedObjectContext &context)
{
    return storedReached(context, &Reach::storedDocuments);
}

std::optional<QSet<qint64>> INKeptBalance::storedClientsReached(ManagedObjectContext &context)
{
    return storedReached(context, &Reach::storedClients);
}

void INKeptBalance::keepBalances(MOEntry &document, bool grossMoved)
{
    // A document kept is written with every kept value it holds, which must be current too: a save that
    // changes a tax rate clears the stored amounts, and would get back the ones held in memory. A document
    // whose amounts the save leaves as kept keeps them, and its balance reads its kept gross and those of
    // the documents linked to it, not their lines (an import links thousands of documents saved pages
    // before, and a payment of an old invoice reads nothing of its lines).
    // Once a save each: a new document's balance is asked for by its amounts, its own change and each of
    // its payments, and a linked document's by every document at the other end of its links. The values
    // a balance reads do not change between willSave calls, except a kept gross that a change of a line
    // moves (standingGross tells the document's own changes only): then it is computed again.
    ManagedObjectContext *context = document.managedObjectContext();
    const auto first = [context](const MOEntry &entry, const char *figure) {
        return !context || context->firstKeepInSave(entry, figure);
    };
    const auto keep = [&first, grossMoved](MOEntry &entry) {
        if (!entry.isValid() || entry.isDeleted() || (!first(entry, kBalance) && !grossMoved))
            return;
        if (!INKeptAmounts::standingGross(entry))
            entry.refreshKeptAmounts();
        entry.keepBalance([](const MOEntry &balanced) { return INKeptAmounts::standingGross(balanced); });
    };
    if (!first(document, kBalancesOfLinks) && !grossMoved)
        return;
    keep(document);
    if (!document.isValid() || document.isDeleted())
        return;
    for (MOEntry *linked : document.referenceEntries())
        keep(*linked);
}

void INKeptBalance::objectWillSave(MOBase &object)
{
    ManagedObjectContext *context = object.managedObjectContext();
    if (!context || !context->persistentStoreCoordinator())
        return;
    // The kind told by the entity's name before any cast: a cast that fails walks the class hierarchy,
    // three of them for every line an import saves, which cost more than all the rest of this.
    const QString &entity = object.entity().name();
    if (entity == QLatin1String(MOEntry::kEntityName)) {
        auto *entry = dynamic_cast<MOEntry *>(&object);
        if (entry && !entry->isDeleted()
            && (!entry->keptBalance()
                || ChangedKeys::any(*entry, { "sentDate", "entryType", "payments", "sourceLinks", "destinationLinks" })))
            keepBalances(*entry);
    } else if (entity == QLatin1String(MOPayment::kEntityName)) {
        if (dynamic_cast<MOPayment *>(&object) && ChangedKeys::any(object, { "amount", "isOutgoing", "entry" })) {
            for (MOEntry *document : documentsNamed(object, QStringLiteral("entry")))
                keepBalances(*document);
        }
    } else if (entity == kLinkEntity) {
        if (ChangedKeys::any(object, { "sourceEntry", "destinationEntry" })) {
            for (const QString &end : { QStringLiteral("sourceEntry"), QStringLiteral("destinationEntry") }) {
                for (MOEntry *document : documentsNamed(object, end))
                    keepBalances(*document);
            }
        }
    } else if (entity == QLatin1String(MOEntryType::kEntityName)) {
        // Rare (a type's balance kind is set when it is made): no balance of its documents stands then.
        if (dynamic_cast<MOEntryType *>(&object) && !object.isInserted() && !object.isDeleted()
            && ChangedKeys::any(object, { "balanceType" })) {
            if (const EntityDescription *entry
                = context->persistentStoreCoordinator()->model().entity(QString::fromLatin1(MOEntry::kEntityName)))
                context->clearKeptValues(*entry);
        }
    }
}

std::optional<KeptFiguresRepair::Repair> INKeptBalance::missingFigures(const ManagedObjectModel &model)
{
    const EntityDescription *entity = model.entity(QString::fromLatin1(MOEntry::kEntityName));
    if (!entity || !entity->attribute(QString::fromLatin1(MOEntry::kKeptBalanceKey)))
        return std::nullopt;
    KeptFiguresRepair::Repair repair;
    // Every sent document, whatever its type's balance kind, as a save would keep it: so the listing at
    // each open reads the store's index of them (Resources/Models), empty once they are kept.
    repair.unknown = FetchRequest(
        entity->name(),
        Predicate::parse(QStringLiteral("%1 == nil AND sentDate != nil").arg(QLatin1String(MOEntry::kKeptBalanceKey))));
    repair.pageSize = kDocumentsPerPage;
    repair.keepPage = [](ManagedObjectContext &context, ManagedObjectContext &, const QList<ManagedObject *> &page,
                         Error *) -> qsizetype {
        QList<MOEntry *> documents;
        for (ManagedObject *object : page) {
            // Plain objects (no document class registered) cannot compute.
            if (auto *document = dynamic_cast<MOEntry *>(object))
                documents.append(document);
        }
        if (documents.isEmpty())
            return 0;
        context.prefetch(page, { QStringLiteral("lineItems.itemGroup"), QStringLiteral("payments"),
                                 QStringLiteral("destinationLinks.destinationEntry.payments"),
                                 QStringLiteral("sourceLinks.sourceEntry.payments") });
        for (MOEntry *document : std::as_const(documents)) {
            // A balance reads the gross, which a change of a shared input (a tax rate) left unknown too.
            if (!document->valueForKey(QStringLiteral("keptGross")).isValid())
                document->refreshKeptAmounts();
            document->keepBalance();
        }
        return documents.size();
    };
    return repair;
}

bool INKeptBalance::computeMissing(ManagedObjectContext &context, const std::function<void(double)> &progress,
                                   Error *error)
{
    PersistentStoreCoordinator *coordinator = context.persistentStoreCoordinator();
    const std::optional<KeptFiguresRepair::Repair> repair
        = coordinator ? missingFigures(coordinator->model()) : std::nullopt;
    return !repair || KeptFiguresRepair::keepMissing(context, *repair, progress, error);
}
