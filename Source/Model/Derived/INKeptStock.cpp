#include "Model/Derived/INKeptStock.h"

#include "Model/Base/MOBase.h"
#include "Model/Derived/ChangedKeys.h"
#include "Model/Derived/KeptFiguresRepair.h"
#include "Model/Entities/MOEntry.h"
#include "Model/Entities/MOEntryType.h"
#include "Model/Entities/MOItem.h"
#include "Model/Entities/MOLineItem.h"
#include "Model/Entities/MOStock.h"
#include "Model/Quantities/StockQuantities.h"
#include "Platform/KeyValue/ValueComparison.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/SaveWriteScope.h"
#include "Platform/Predicates/Predicate.h"

#include <QSet>

#include <algorithm>
#include <functional>
#include <memory>

namespace {

const QString kItem = QStringLiteral("item");
const QString kKept = QStringLiteral("keptStockLeft");
constexpr int kPageSize = 500;

// Whether this context's save under way has brought the figures up to date already.
struct SaveUnderWay
{
    bool kept = false;
};

std::shared_ptr<SaveUnderWay> saveUnderWay(ManagedObjectContext &context)
{
    std::shared_ptr<SaveUnderWay> save = context.attachment<SaveUnderWay>();
    if (!save) {
        save = std::make_shared<SaveUnderWay>();
        context.setAttachment(save);
        // Each save starts anew (the signal comes before any object's willSave).
        QObject::connect(&context, &ManagedObjectContext::willSave, &context,
                         [weak = std::weak_ptr<SaveUnderWay>(save)] {
                             if (const std::shared_ptr<SaveUnderWay> started = weak.lock())
                                 started->kept = false;
                         });
    }
    return save;
}

bool isEntity(const ManagedObject &object, const char *name)
{
    for (const EntityDescription *kind = &object.entity(); kind; kind = kind->parent()) {
        if (kind->name() == QLatin1String(name))
            return true;
    }
    return false;
}

QVariantMap saved(const ManagedObject *object, const QStringList &keys)
{
    return object && !object->isInserted() ? object->committedValuesForKeys(keys) : QVariantMap();
}

std::optional<Decimal> decimal(const QVariant &value)
{
    return ValueComparison::isNil(value) ? std::nullopt : std::optional<Decimal>(ValueComparison::toDecimal(value));
}

// What a line took out of stock as last saved (StockQuantities::soldQuantity over the saved values of the
// line, its document and the document's type), and the item it took it from.
std::pair<ManagedObject *, Decimal> savedSale(const ManagedObject &line)
{
    const QVariantMap values = saved(&line, { QStringLiteral("quantity1"), QStringLiteral("quantity2"),
                                              QStringLiteral("usesSecondQuantity"), kItem, QStringLiteral("entry") });
    ManagedObject *item = ManagedObject::fromVariant(values.value(kItem));
    const QVariantMap entry = saved(ManagedObject::fromVariant(values.value(QStringLiteral("entry"))),
                                    { QStringLiteral("sentDate"), QStringLiteral("entryType") });
    const QVariantMap type
        = saved(ManagedObject::fromVariant(entry.value(QStringLiteral("entryType"))), { QStringLiteral("stockModifier") });
    const std::optional<Decimal> first = decimal(values.value(QStringLiteral("quantity1")));
    const QVariant modifier = type.value(QStringLiteral("stockModifier"));
    if (!item || !first || ValueComparison::isNil(entry.value(QStringLiteral("sentDate"))) || ValueComparison::isNil(modifier)
        || modifier.toLongLong() != -1)
        return { item, Decimal() };
    Decimal sold = *first;
    if (values.value(QStringLiteral("usesSecondQuantity")).toBool()) {
        if (const std::optional<Decimal> second = decimal(values.value(QStringLiteral("quantity2"))))
            sold *= *second;
    }
    return { item, sold };
}

// How the context's unsaved changes move each item's stock left from its saved figure, and the items they
// reach; or that they reach every item (a type's stock modifier changed).
struct Moves
{
    QHash<MOItem *, Decimal> change; // every item reached, by what its figure moves
    bool everyItem = false;
};

// `turn`: in a save, over every object it writes (an import's page: thousands of lines), the caller's
// turns keep the window redrawing meanwhile, as they do between the objects' own willSave.
Moves unsavedMoves(ManagedObjectContext &context, const std::function<void()> &turn = {})
{
    Moves moves;
    auto move = [&moves](ManagedObject *object, const Decimal &by) {
        if (auto *item = dynamic_cast<MOItem *>(object))
            moves.change[item] += by;
    };
    QSet<ManagedObject *> lines;
    // Whether a document's lines take from stock, asked once a document: an import's page has thousands
    // of lines of a few hundred documents.
    QHash<const MOEntry *, bool> takes;
    const auto sold = [&takes](const MOLineItem &line) {
        const MOEntry *entry = line.entry();
        auto found = takes.constFind(entry);
        if (found == takes.cend())
            found = takes.insert(entry, StockQuantities::takesFromStock(entry));
        return StockQuantities::soldQuantity(line, *found);
    };
    for (const QList<ManagedObject *> &objects :
         { context.insertedObjects(), context.updatedObjects(), context.deletedObjects() }) {
        for (ManagedObject *object : objects) {
            if (turn)
                turn();
            if (isEntity(*object, MOStock::kEntityName)) {
                if (!ChangedKeys::any(*object, { "quantity", "item" }))
                    continue;
                const QVariantMap was = saved(object, { QStringLiteral("quantity"), kItem });
                move(ManagedObject::fromVariant(was.value(kItem)),
                     -decimal(was.value(QStringLiteral("quantity"))).value_or(Decimal()));
                if (const auto *stock = dynamic_cast<const MOStock *>(object); stock && !stock->isDeleted())
                    move(ManagedObject::fromVariant(object->valueForKey(kItem)), stock->quantity().value_or(Decimal()));
            } else if (isEntity(*object, MOLineItem::kEntityName)) {
                if (ChangedKeys::any(*object, { "quantity1", "quantity2", "usesSecondQuantity", "item", "entry" }))
                    lines.insert(object);
            } else if (isEntity(*object, MOEntry::kEntityName)) {
                // A new or deleted document's lines are new or deleted themselves.
                if (object->isInserted() || object->isDeleted() || !ChangedKeys::any(*object, { "sentDate", "entryType" }))
                    continue;
                if (const auto *entry = dynamic_cast<const MOEntry *>(object)) {
                    for (MOLineItem *line : entry->lineItems())
                        lines.insert(line);
                }
            } else if (isEntity(*object, MOEntryType::kEntityName)) {
                if (!object->isInserted() && !object->isDeleted() && ChangedKeys::any(*object, { "stockModifier" }))
                    moves.everyItem = true;
            } else if (auto *item = dynamic_cast<MOItem *>(object)) {
                // A new item, and one whose figure is unknown, get theirs with any save of them.
                if (item->isInserted() || !item->keptStockLeft())
                    moves.change[item] += Decimal();
            }
        }
    }
    for (ManagedObject *object : std::as_const(lines)) {
        if (turn)
            turn();
        // A new line sold nothing as saved: asking would make the keys and maps of three saved-value
        // reads for each line of an import's page, to find nothing.
        if (!object->isInserted()) {
            const auto [item, sold] = savedSale(*object);
            move(item, sold);
        }
        // A line of no item moves no figure: what it sold is not asked.
        if (const auto *line = dynamic_cast<const MOLineItem *>(object); line && !line->isDeleted()) {
            if (MOItem *item = line->item())
                move(item, -sold(*line));
        }
    }
    return moves;
}

// The saved figures of items whose row keeps none, computed from the store's rows.
QHash<const MOItem *, Decimal> savedFiguresComputed(ManagedObjectContext &context, const QList<MOItem *> &items)
{
    QHash<const MOItem *, Decimal> figures;
    if (items.isEmpty())
        return figures;
    // A context without changes reads what is saved, in SQL alone.
    ManagedObjectContext reader;
    reader.setUndoManager(nullptr);
    reader.setPersistentStoreCoordinator(context.sharedCoordinator());
    for (qsizetype start = 0; start < items.size(); start += kPageSize) {
        QList<MOItem *> page;
        QHash<MOItem *, MOItem *> savedOf; // the reader's item for the context's
        for (MOItem *item : items.mid(start, kPageSize)) {
            if (auto *there = dynamic_cast<MOItem *>(reader.existingObjectWithID(item->objectID()))) {
                page.append(there);
                savedOf.insert(item, there);
            }
        }
        QHash<const MOItem *, Decimal> left;
        Error error;
        if (!StockQuantities::stockLeftOfItems(reader, page, &left, &error))
            continue;
        for (auto it = savedOf.cbegin(); it != savedOf.cend(); ++it)
            figures.insert(it.key(), left.value(it.value()));
        reader.releaseUnusedObjects();
    }
    return figures;
}

} // namespace

void INKeptStock::objectWillSave(MOBase &object)
{
    ManagedObjectContext *context = object.managedObjectContext();
    if (!context || !context->persistentStoreCoordinator())
        return;
    const std::shared_ptr<SaveUnderWay> save = saveUnderWay(*context);
    if (save->kept)
        return;
    save->kept = true;
    const Moves moves = unsavedMoves(*context, SaveWriteScope::turnOf(*context));
    if (moves.everyItem) {
        // Figures saved before the change no longer stand, and moving them by this save's changes would
        // not make them stand: every one becomes unknown, to be computed when the store next opens.
        if (const EntityDescription *item
            = context->persistentStoreCoordinator()->model().entity(QString::fromLatin1(MOItem::kEntityName)))
            context->clearKeptValues(*item);
        // The items this save writes would write their figures back after the clearing.
        for (const QList<ManagedObject *> &objects : { context->insertedObjects(), context->updatedObjects() }) {
            for (ManagedObject *object : objects) {
                if (auto *item = dynamic_cast<MOItem *>(object); item && !item->isDeleted())
                    item->keepStockLeft(std::nullopt);
            }
        }
        return;
    }
    // Each figure is the saved one moved by this save's changes; a saved item without a saved figure has
    // its saved stock left computed first.
    QList<MOItem *> unknown;
    for (auto it = moves.change.cbegin(); it != moves.change.cend(); ++it) {
        MOItem *item = it.key();
        if (item->isValid() && !item->isDeleted() && !item->isInserted()
            && !decimal(item->committedValuesForKeys({ kKept }).value(kKept)))
            unknown.append(item);
    }
    const QHash<const MOItem *, Decimal> computed = savedFiguresComputed(*context, unknown);
    for (auto it = moves.change.cbegin(); it != moves.change.cend(); ++it) {
        MOItem *item = it.key();
        if (!item->isValid() || item->isDeleted())
            continue;
        std::optional<Decimal> before = item->isInserted()
            ? std::optional<Decimal>(Decimal())
            : decimal(item->committedValuesForKeys({ kKept }).value(kKept));
        if (!before && computed.contains(item))
            before = computed.value(item);
        item->keepStockLeft(before ? std::optional<Decimal>(*before + it.value()) : std::nullopt);
    }
}

std::optional<QSet<qint64>> INKeptStock::storedItemsReached(ManagedObjectContext &context)
{
    struct Reach
    {
        std::weak_ptr<const ManagedObjectContext::ChangeCounter> counter; // of the context worked out for
        quint64 count = 0;
        std::optional<QSet<qint64>> items;
    };
    thread_local Reach reach;
    // Reading a changed document's lines may fetch, and a fetch asks for the reach: none meanwhile.
    thread_local bool working = false;
    if (!context.hasChanges())
        return QSet<qint64>();
    if (working)
        return std::nullopt;
    const std::shared_ptr<const ManagedObjectContext::ChangeCounter> counter = context.changeCounter();
    const quint64 count = counter->load(std::memory_order_acquire);
    if (reach.counter.lock() == counter && reach.count == count)
        return reach.items;
    reach = { counter, count, std::nullopt };
    if (ChangedKeys::tooManyToFollow(context)) // every item counts as reached
        return std::nullopt;
    working = true;
    const Moves moves = unsavedMoves(context);
    working = false;
    if (moves.everyItem)
        return std::nullopt;
    QSet<qint64> items;
    for (auto it = moves.change.cbegin(); it != moves.change.cend(); ++it) {
        if (!it.key()->objectID().isTemporaryID())
            items.insert(it.key()->objectID().key());
    }
    reach.items = items;
    return items;
}

std::optional<KeptFiguresRepair::Repair> INKeptStock::missingFigures(const ManagedObjectModel &model)
{
    const EntityDescription *entity = model.entity(QString::fromLatin1(MOItem::kEntityName));
    if (!entity || !entity->attribute(kKept))
        return std::nullopt;
    KeptFiguresRepair::Repair repair;
    repair.unknown = FetchRequest(entity->name(), Predicate::parse(kKept + QStringLiteral(" == nil")));
    repair.pageSize = kPageSize;
    repair.keepPage = [](ManagedObjectContext &context, ManagedObjectContext &reading, const QList<ManagedObject *> &page,
                         Error *error) -> qsizetype {
        QList<MOItem *> items;
        for (ManagedObject *object : page) {
            // Plain objects (no item class registered) cannot compute.
            if (auto *item = dynamic_cast<MOItem *>(object))
                items.append(item);
        }
        if (items.isEmpty())
            return 0;
        // The sums read every line of the store: in `reading`, by the same items there.
        QList<MOItem *> summed = items;
        if (&reading != &context) {
            QList<ManagedObject *> there;
            for (const MOItem *item : std::as_const(items))
                there.append(reading.objectWithID(item->objectID()));
            reading.loadFaults(there);
            summed.clear();
            QList<MOItem *> found;
            for (qsizetype index = 0; index < there.size(); ++index) {
                // An item whose row is gone there keeps no figure.
                if (auto *item = dynamic_cast<MOItem *>(there.at(index)); item && !item->isFault()) {
                    summed.append(item);
                    found.append(items.at(index));
                }
            }
            items = found;
        }
        QHash<const MOItem *, Decimal> left;
        if (!StockQuantities::stockLeftOfItems(reading, summed, &left, error))
            return -1;
        for (qsizetype index = 0; index < items.size(); ++index)
            items.at(index)->keepStockLeft(left.value(summed.at(index)));
        return items.size();
    };
    return repair;
}

bool INKeptStock::computeMissing(ManagedObjectContext &context, const std::function<void(double)> &progress,
                                 Error *error)
{
    PersistentStoreCoordinator *coordinator = context.persistentStoreCoordinator();
    const std::optional<KeptFiguresRepair::Repair> repair
        = coordinator ? missingFigures(coordinator->model()) : std::nullopt;
    return !repair || KeptFiguresRepair::keepMissing(context, *repair, progress, error);
}
