/*
 * Keeps in memory the objects read from a SQLite store through a coordinator, and tracks what has
 * been inserted, updated and deleted since the last save. An object starts as a fault: it is
 * registered by stored key with no values, and `fill`/`materialize` give it the values of a store
 * row later. To-many values are read on demand and then corrected by the edges that unsaved
 * objects changed. Each change passes through `note`/`noteUpdated` into `m_noted`;
 * `processPendingChanges` runs the delete rules and then emits one batched `objectsDidChange`.
 * Undo steps invert each other (insert ↔ `undoInsertion` ↔ `reinsert`, delete ↔ `undoDeletion`),
 * and store reads hold the coordinator's lock.
 */
#include "Platform/ObjectStore/ManagedObjectContext.h"

#include "Platform/Core/Assert.h"
#include "Platform/Dispatch/DispatchQueue.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectHold.h"
#include "Platform/ObjectStore/ObjectClassRegistry.h"
#include "Platform/ObjectStore/ObjectGraph.h"
#include "Platform/ObjectStore/ObjectStoreError.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"
#include "Platform/ObjectStore/QueryExecutor.h"
#include "Platform/ObjectStore/SqliteStore.h"
#include "Platform/Predicates/ComparisonPredicate.h"
#include "Platform/Predicates/CompoundPredicate.h"
#include "Platform/Predicates/Expression.h"
#include "Platform/Undo/UndoManager.h"

#include <QLoggingCategory>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <optional>

Q_LOGGING_CATEGORY(lcObjectStore, "ambrel.objectstore")

namespace {

// Shared by every context in the process and atomic, so temporary numbers stay unique across
// threads; the first one handed out is 1.
std::atomic<qint64> g_nextTemporaryNumber { 1 };

// Compares the object pointer that each element converts to, one element at a time, so each call
// costs time linear in the list's length.
bool contains(const QVariantList &list, const ManagedObject *object)
{
    return std::any_of(list.cbegin(), list.cend(),
                       [object](const QVariant &element) { return ManagedObject::fromVariant(element) == object; });
}

// The names of the properties at `indexes`, in model order.
QStringList keyNames(const EntityDescription &entity, const QSet<int> &indexes)
{
    // A QSet iterates in hash order, so the indexes are sorted first; the names then come out in
    // property order.
    QList<int> sorted(indexes.cbegin(), indexes.cend());
    std::sort(sorted.begin(), sorted.end());
    QStringList names;
    for (int index : std::as_const(sorted)) {
        const AttributeDescription *attribute = entity.attributeAt(index);
        // Attributes take the lowest indexes, so an index that has no attribute is looked up as a
        // relationship.
        names.append(attribute ? attribute->name : entity.relationshipAt(index)->name);
    }
    return names;
}

template<class Container> void eraseObject(Container &container, ManagedObject *object)
{
    // Erase-remove idiom: it drops every occurrence of the object, not only the first.
    container.erase(std::remove(container.begin(), container.end(), object), container.end());
}

// For lists that hold an object once: searched from the back, where undo finds the latest insertions.
template<class Container> void eraseLastObject(Container &container, ManagedObject *object)
{
    // Searching with reverse iterators finds the last occurrence; `std::next(found).base()` is the
    // forward iterator to that same element, so only that one is erased.
    const auto found = std::find(container.rbegin(), container.rend(), object);
    if (found != container.rend())
        container.erase(std::next(found).base());
}

} // namespace

ManagedObjectContext::ManagedObjectContext(ConcurrencyType type, QObject *parent)
    : QObject(parent)
    , m_type(type)
{
    // Registered so that queued connections can carry these value types in signals.
    qRegisterMetaType<ObjectsChange>();
    qRegisterMetaType<ContextSaveInfo>();
    // A private-queue context gets a serial queue and no undo manager. Any other context owns an
    // UndoManager; ownership is set after `setUndoManager`, because that call always clears it.
    if (type == ConcurrencyType::PrivateQueue) {
        m_queue = DispatchQueue::createSerial("ambrel.objectstore.private-context");
    } else {
        auto *undoManager = new UndoManager(this);
        setUndoManager(undoManager);
        m_ownsUndoManager = true;
    }
}

ManagedObjectContext::~ManagedObjectContext()
{
    // Undo steps hold the objects they name: they go while the objects are still there.
    if (m_undoManager && m_ownsUndoManager) {
        delete m_undoManager.data();
    } else if (m_undoManager) {
        // An undo manager that is not owned may outlive this context, so only the steps naming
        // this context's objects are removed from it.
        for (const auto &object : m_objects)
            m_undoManager->removeAllActions(object.get());
    }
    m_changesInTurns.clear(); // it holds objects
    // Objects may still observe each other; they part as each goes. Nothing loads any more from here on.
    for (const auto &object : m_objects)
        object->set(ManagedObject::Invalid, true);
    m_objects.clear();
}

void ManagedObjectContext::setPersistentStoreCoordinator(std::shared_ptr<PersistentStoreCoordinator> coordinator)
{
    // A different coordinator makes the kept plans and the save bookkeeping meaningless. The count
    // of saves taken up starts at the coordinator's committed count, read under its lock, so saves
    // made before this point are not taken up; with no coordinator it stays 0.
    m_coordinator = std::move(coordinator);
    m_keptPlans.reset();
    m_laterSavesTakenUp.clear();
    m_savesTakenUp = 0;
    if (m_coordinator) {
        auto guard = m_coordinator->lock();
        m_savesTakenUp = m_coordinator->savesCommitted();
    }
}

void ManagedObjectContext::setUndoManager(UndoManager *undoManager)
{
    // Setting the same manager again returns here, so an owned manager is not deleted while it is
    // still in use.
    if (m_undoManager == undoManager)
        return;
    if (m_undoManager) {
        // Removes every connection from the old manager to this context, including the
        // `willCloseUndoGroup` hook.
        QObject::disconnect(m_undoManager, nullptr, this, nullptr);
        if (m_ownsUndoManager)
            delete m_undoManager.data();
    }
    m_undoManager = undoManager;
    // A manager passed in from outside is never owned; the constructor sets ownership again after
    // its own call.
    m_ownsUndoManager = false;
    // Delete rules run before an undo group closes, so their inverses belong to the same step as the deletion.
    if (m_undoManager)
        QObject::connect(m_undoManager, &UndoManager::willCloseUndoGroup, this, [this] { processPendingChanges(); });
}

void ManagedObjectContext::perform(std::function<void()> work)
{
    // Pending changes are processed after each piece of work, so delete rules and change
    // notifications follow each block on a private queue, where `scheduleProcessing` does nothing.
    auto run = [this, work = std::move(work)] {
        work();
        processPendingChanges();
    };
    if (m_queue)
        m_queue->async(std::move(run));
    else
        DispatchQueue::main()->async(std::move(run));
}

// Runs the work synchronously. It runs inline when the caller is already on the context's queue or
// thread, because a `sync` onto the caller's own serial queue would wait for itself.
void ManagedObjectContext::performAndWait(const std::function<void()> &work)
{
    // `work` is captured by reference; this holds up because every branch below finishes `run`
    // before returning.
    auto run = [this, &work] {
        work();
        processPendingChanges();
    };
    if (m_queue) {
        if (m_queue->isCurrent())
            run();
        else
            m_queue->sync(run);
    } else if (QThread::currentThread() == thread()) {
        run();
    } else {
        DispatchQueue::main()->sync(run);
    }
}

SqliteStore *ManagedObjectContext::store() const
{
    // Null when no coordinator is set; callers that read rows check for that first.
    return m_coordinator ? m_coordinator->store() : nullptr;
}

KeptPlans &ManagedObjectContext::keptPlans()
{
    // Created lazily on first use, and dropped whenever the coordinator is replaced.
    if (!m_keptPlans)
        m_keptPlans = std::make_unique<KeptPlans>();
    return *m_keptPlans;
}

ManagedObject *ManagedObjectContext::createObject(const EntityDescription &entity, bool emptyValues)
{
    // The cache also keeps a null factory for an entity with no registered class. `contains` tells
    // "looked up, none" apart from "not looked up": on the first call for such an entity `value`
    // is null and `contains` is false, so the registry is asked and null is stored; on later calls
    // `contains` is true and the registry is skipped.
    ObjectClassRegistry::Factory factory = m_factories.value(&entity, nullptr);
    if (!factory && !m_factories.contains(&entity)) {
        factory = ObjectClassRegistry::factoryForEntity(entity);
        m_factories.insert(&entity, factory);
    }
    std::unique_ptr<ManagedObject> object(factory ? factory() : new ManagedObject);
    object->m_context = this;
    object->m_entity = &entity;
    // Only when `emptyValues` is set does the object get slots sized to the entity's property
    // count; otherwise it has no values until a store row fills it.
    if (emptyValues)
        object->m_values = m_newSlots.take(std::size_t(entity.propertyCount()));
    ManagedObject *raw = object.get();
    // The context owns the object through `m_objects`; callers get a raw pointer to it.
    m_objects.push_back(std::move(object));
    return raw;
}

ManagedObject *ManagedObjectContext::objectForStoredID(const ManagedObjectID &objectID)
{
    // The registry is keyed by the stored key alone, so an object already known is returned as it
    // is, loaded or not.
    if (ManagedObject *registered = m_registered.value(objectID.key()))
        return registered;
    // Creates a fault: it is registered with no values and is queued in `m_faults` under its
    // entity for `fulfillWaitingFaults`.
    ManagedObject *object = createObject(*objectID.entity(), false);
    object->m_objectID = objectID;
    object->set(ManagedObject::Registered, true);
    m_registered.insert(objectID.key(), object);
    m_faults[objectID.entity()].push_back(object);
    return object;
}

ManagedObject *ManagedObjectContext::objectForStoredKey(const StoredKey &stored)
{
    // Checked before `store()->objectID` is called, so no ID is built for a key already
    // registered.
    if (ManagedObject *registered = m_registered.value(stored.key))
        return registered;
    return objectForStoredID(store()->objectID(stored.entity, stored.key));
}

QVariant ManagedObjectContext::objectForHeldKey(const ManagedObject &holder, int index, StoredKey key)
{
    // Only while the context goes does an object that left it still hold keys: they name nothing then.
    if (holder.has(ManagedObject::Invalid))
        return {};
    if (ManagedObject *registered = m_registered.value(key.key))
        return registered->toVariant();
    ManagedObject *made = objectForStoredKey(key);
    // Turns the same slot's keys into objects in the recent key holders of this entity as well,
    // newest first. The faults they name are thus queued together in `m_faults`, ready for the
    // batch read that a later `fulfill` starts.
    for (auto other = m_keyHolders.rbegin(); other != m_keyHolders.rend(); ++other) {
        ManagedObject *sibling = *other;
        if (sibling == &holder || sibling->m_entity != holder.m_entity || !sibling->has(ManagedObject::KeysHeld))
            continue;
        // A sibling's slot that already holds an object, or holds nothing, yields no held key and
        // is left as it is.
        QVariant *slot = sibling->heldSlot(index);
        if (const StoredKey *held = slot ? ManagedObject::heldKey(*slot) : nullptr)
            *slot = objectForStoredKey(*held)->toVariant();
    }
    return made->toVariant();
}

void ManagedObjectContext::fill(ManagedObject *object, StoredRow &row)
{
    // The row's values are moved, not copied, so the row is left empty.
    object->m_values = std::move(row.values);
    object->set(ManagedObject::Loaded, true);
    // A row filled whole is no longer partly read; this has to happen before `noteHeldKeys`, which
    // checks for a partial read.
    object->m_partlyRead = 0;
    noteHeldKeys(object);
}

void ManagedObjectContext::noteHeldKeys(ManagedObject *object)
{
    const EntityDescription &entity = object->entity();
    // A row read in part holds the relationships it read only: a list reading amounts holds none.
    const int first = entity.attributeCount();
    // `m_partlyRead` carries a bit for each property read, and shifting it right by the attribute
    // count leaves only the relationship bits. With 5 attributes and mask 0b01111, the shift gives
    // 0, so the object holds no keys. When the attribute count reaches `kMaxPartlyRead`, the mask
    // has no room for relationship bits at all.
    if (object->isPartlyRead() && (first >= ManagedObject::kMaxPartlyRead || (object->m_partlyRead >> first) == 0)) {
        object->set(ManagedObject::KeysHeld, false);
        return;
    }
    bool held = false;
    // Any valid relationship slot makes the object a key holder; the scan stops at the first one
    // it finds.
    for (int index = first; index < entity.propertyCount() && !held; ++index) {
        const QVariant *slot = object->heldSlot(index);
        held = slot && slot->isValid();
    }
    object->set(ManagedObject::KeysHeld, held);
    if (!held)
        return;
    // The rows of the last batches or two: what a list asks in turn.
    constexpr std::size_t kKeptHolders = 2 * kFaultBatchSize;
    // Trimmed only when the list reaches four batches of rows, and then cut back to the newest two
    // batches, so the erase runs once every two batches rather than on each push.
    if (m_keyHolders.size() >= 2 * kKeptHolders)
        m_keyHolders.erase(m_keyHolders.begin(), m_keyHolders.end() - kKeptHolders);
    m_keyHolders.push_back(object);
}

ManagedObject *ManagedObjectContext::materialize(StoredRow &row, std::vector<ManagedObject *> *awakened)
{
    ManagedObject *object = m_registered.value(row.key);
    // An unknown key becomes a new, registered object that is filled at once.
    if (!object) {
        object = createObject(*row.entity, false);
        object->m_objectID = store()->objectID(row.entity, row.key);
        object->set(ManagedObject::Registered, true);
        m_registered.insert(row.key, object);
        fill(object, row);
        awakened->push_back(object);
        return object;
    }
    // A loaded object keeps its values and the row is ignored, so the edits it holds are not
    // overwritten by stored ones. Only objects filled here are collected in `awakened`, which must
    // not be null.
    if (!object->has(ManagedObject::Loaded)) {
        fill(object, row);
        awakened->push_back(object);
    }
    return object;
}

void ManagedObjectContext::awake(const std::vector<ManagedObject *> &objects)
{
    // Callers call this after their store lock has been released, so `awakeFromFetch` always runs
    // outside the coordinator's lock.
    for (ManagedObject *object : objects)
        object->awakeFromFetch();
}

void ManagedObjectContext::fulfill(const ManagedObject *constObject)
{
    // The const is cast away because faults are fulfilled from const accessors.
    auto *object = const_cast<ManagedObject *>(constObject);
    // Marked loaded before the read. An object with no store, or with a temporary ID, stays loaded
    // with the values it has, and a failed read leaves it the same way.
    object->set(ManagedObject::Loaded, true);
    SqliteStore *sqlite = store();
    if (!sqlite || object->m_objectID.isTemporaryID())
        return;
    StoredRow row;
    Error error;
    SqliteStore::RowLookup lookup;
    {
        auto guard = m_coordinator->lock();
        lookup = sqlite->fetchRow(object->m_objectID, &row, &error);
    }
    if (lookup == SqliteStore::RowLookup::Failed) {
        qCWarning(lcObjectStore) << "Could not read an object:" << error.toString();
        return;
    }
    if (lookup == SqliteStore::RowLookup::NotFound) {
        // Only a registered object is taken out of the registry; the key's entry is removed, so a
        // later look-up makes a new fault.
        if (object->has(ManagedObject::Registered)) {
            // Deleted from the store by someone else: the object is gone here too.
            object->set(ManagedObject::Invalid, true);
            object->set(ManagedObject::Registered, false);
            m_registered.remove(object->m_objectID.key());
        }
        return;
    }
    fill(object, row);
    object->awakeFromFetch();
    // Objects reached the same way are usually read next (the items of a document's lines).
    fulfillWaitingFaults(object->entity());
}

QVariantList ManagedObjectContext::reconciledToMany(const ManagedObject *object, int index, QVariantList *stored,
                                                    Error *readError)
{
    const RelationshipDescription &relationship = *object->entity().relationshipAt(index);
    std::vector<ManagedObject *> awakened;
    SqliteStore *sqlite = store();
    // Only a registered object with a permanent ID has rows in the store. New objects skip the
    // read and are reconciled from pending edges alone.
    if (sqlite && !object->m_objectID.isTemporaryID() && object->has(ManagedObject::Registered)) {
        Error error;
        auto guard = m_coordinator->lock();
        // Rows are materialized under the lock, and the awakening waits until after it.
        const bool read = sqlite->fetchRelated(
            relationship, object->m_objectID.key(),
            [&](StoredRow &row) { stored->append(materialize(row, &awakened)->toVariant()); }, &error);
        // On a failed read, the rows appended before the failure are still used; the error is
        // logged and passed out through `readError`.
        if (!read) {
            qCWarning(lcObjectStore) << "Could not read a relationship:" << error.toString();
            Error::set(readError, error);
        }
    }
    awake(awakened);
    return reconciledToMany(object, index, *stored);
}

QVariantList ManagedObjectContext::reconciledToMany(const ManagedObject *object, int index, const QVariantList &stored)
{
    const RelationshipDescription &relationship = *object->entity().relationshipAt(index);
    const RelationshipDescription &inverse = *relationship.inverse;
    // What the store says, corrected by the edges this context changed and has not saved.
    auto pointsBack = [&](ManagedObject *member) {
        const int inverseIndex = member->entity().indexOf(&inverse);
        const QVariant &slot = member->slotAt(inverseIndex);
        if (!inverse.toMany)
            return ManagedObject::fromVariant(slot) == object;
        return !slot.isValid() || contains(slot.toList(), object);
    };
    QVariantList current;
    for (const QVariant &element : stored) {
        ManagedObject *member = ManagedObject::fromVariant(element);
        // Each stored member is loaded here, since its inverse slot is read next.
        member->ensureLoaded();
        if (!member->has(ManagedObject::Invalid) && pointsBack(member))
            current.append(element);
    }
    // A pending object counts when it is of the destination kind, is not invalid, and its loaded
    // inverse names this object. An unread to-many inverse does not count here, unlike in
    // `pointsBack`.
    auto linked = [&](ManagedObject *candidate) {
        if (candidate->has(ManagedObject::Invalid) || !candidate->entity().isKindOf(relationship.destination))
            return false;
        const int inverseIndex = candidate->entity().indexOf(&inverse);
        const QVariant &slot = candidate->slotAt(inverseIndex);
        return inverse.toMany ? slot.isValid() && contains(slot.toList(), object)
                              : ManagedObject::fromVariant(slot) == object;
    };
    // With a to-many inverse, every inserted and dirty object is scanned, each tested with a
    // linear `contains`. Added objects follow the stored ones, in pending-list order.
    if (inverse.toMany) {
        for (const std::vector<ManagedObject *> *pending : { &m_inserted, &m_dirty }) {
            for (ManagedObject *candidate : *pending) {
                if (linked(candidate) && !contains(current, candidate))
                    current.append(candidate->toVariant());
            }
        }
        return current;
    }
    if (m_inserted.empty() && m_dirty.empty())
        return current;
    // No pending object can be a member (a document's tax rules read while a page of its lines is
    // pending): the index of every pending edge, made anew after each save, is not needed.
    const auto ofMembersKind = [&relationship](const QHash<const EntityDescription *, qsizetype> &counts) {
        for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
            if (it.value() > 0 && it.key()->isKindOf(relationship.destination))
                return true;
        }
        return false;
    };
    // The per-entity counts give the answer without building the index: when only other kinds are
    // pending, no pending object can be a member.
    if (!ofMembersKind(m_insertedCounts) && !ofMembersKind(m_dirtyCounts))
        return current;
    if (!m_pendingLinks.isBuilt())
        m_pendingLinks.build(m_inserted, m_dirty);
    // The stored members as a set, made once an unsaved edge turns up: a value can hold many thousands.
    QSet<const ManagedObject *> listed;
    bool listedMade = false;
    // The index gives only the pending objects whose inverse points at this object, and `linked`
    // checks each one again before it is added.
    for (ManagedObject *candidate : m_pendingLinks.pointingAt(object)) {
        if (!linked(candidate))
            continue;
        if (!listedMade) {
            listed.reserve(current.size());
            for (const QVariant &element : std::as_const(current))
                listed.insert(ManagedObject::fromVariant(element));
            listedMade = true;
        }
        if (!listed.contains(candidate))
            current.append(candidate->toVariant());
    }
    return current;
}

void ManagedObjectContext::loadToMany(const ManagedObject *constObject, int index)
{
    // The const is cast away because to-many values are read from const accessors.
    auto *object = const_cast<ManagedObject *>(constObject);
    QVariantList stored;
    const QVariantList current = reconciledToMany(object, index, &stored);
    assignToMany(object, index, stored, current);
}

void ManagedObjectContext::assignToMany(ManagedObject *object, int index, const QVariantList &stored,
                                        const QVariantList &current)
{
    // The slot gets the reconciled list, which holds this context's unsaved edges.
    object->fullSlots()[std::size_t(index)] = current;
    if (object->m_committed && !(*object->m_committed)[std::size_t(index)].isValid()) {
        // The value read holds this context's unsaved edges, the saved one does not.
        (*object->m_committed)[std::size_t(index)] = stored;
        object->noteSlotChanged(index);
    }
}

ManagedObject *ManagedObjectContext::insertNewObject(const QString &entityName)
{
    return insertNewObject(entityName, {});
}

ManagedObject *ManagedObjectContext::insertNewObject(const QString &entityName, const QVariantMap &attributeValues)
{
    const EntityDescription *entity = m_coordinator ? m_coordinator->model().entity(entityName) : nullptr;
    if (!entity) {
        qCWarning(lcObjectStore) << "Cannot insert an object of" << entityName;
        return nullptr;
    }
    std::vector<SlotValue> values;
    values.reserve(std::size_t(attributeValues.size()));
    // Names are turned into property indexes here. The span overload sets only the indexes for
    // which `attributeAt` returns an attribute, so relationship names passed in this map are
    // dropped.
    for (auto it = attributeValues.cbegin(); it != attributeValues.cend(); ++it)
        values.emplace_back(entity->propertyIndex(it.key()), it.value());
    return insertNewObject(*entity, values);
}

ManagedObject *ManagedObjectContext::insertNewObject(const EntityDescription &entity, std::span<const SlotValue> attributeValues)
{
    if (!m_coordinator || entity.isAbstract()) {
        qCWarning(lcObjectStore) << "Cannot insert an object of" << entity.name();
        return nullptr;
    }
    // Waits for a write in flight first, so the new object does not appear in the middle of a
    // save's write.
    waitForWrite();
    ManagedObject *object = createObject(entity);
    // Attributes take the first slots, relationships follow (an import inserts millions of objects: no
    // look-up of each slot's kind, and no copy of a default that is none).
    PropertySlots &values = object->propertySlots();
    std::size_t index = 0;
    for (const AttributeDescription *attribute : entity.attributes()) {
        if (attribute->defaultValue.isValid())
            values[index] = attribute->defaultValue;
        ++index;
    }
    for (const RelationshipDescription *relationship : entity.relationships()) {
        // A to-many of a new object starts as an empty list, not invalid: invalid means "not read
        // yet" elsewhere, and a new object has nothing in the store to read.
        if (relationship->toMany)
            values[index] = QVariantList();
        ++index;
    }
    for (const auto &[at, value] : attributeValues) {
        if (const AttributeDescription *attribute = entity.attributeAt(at)) {
            QVariant coerced = attribute->coerced(value);
            // The slot is changed only if coercion produced a value or the caller passed an
            // invalid one. A valid input that coerces to nothing leaves the default in place, and
            // an explicitly invalid input clears the slot.
            if (coerced.isValid() || !value.isValid())
                values[std::size_t(at)] = std::move(coerced);
        }
    }
    const qint64 number = g_nextTemporaryNumber.fetch_add(1);
    // A temporary ID carries the store's identifier and the next process-wide number; `reinsert`
    // hands out numbers the same way.
    object->m_objectID = ManagedObjectID(&entity, m_coordinator->storeIdentifier(), number, true);
    object->set(ManagedObject::Inserted, true);
    object->set(ManagedObject::Loaded, true);
    m_inserted.push_back(object);
    // The object is entered in the pending-edge index and the per-entity count together, as
    // `reconciledToMany` needs both.
    m_pendingLinks.enter(*object, true);
    ++m_insertedCounts[&object->entity()];
    // Made after a save's write began: that save leaves it new.
    if (m_afterWrite)
        m_changedAfterWrite.emplace(object, nullptr);
    noteInserted(object);
    // The undo step is registered before `awakeFromInsert` runs.
    registerUndo(object, [this, object] { undoInsertion(object); });
    object->awakeFromInsert();
    return object;
}

QList<ManagedObject *> ManagedObjectContext::executeFetchRequest(const FetchRequest &request, Error *error)
{
    // An unknown entity name sets `UnknownEntity` in `error` and gives an empty list; the other
    // fetch methods below return empty results the same way.
    const EntityDescription *entity = fetchedEntity(request, error);
    if (!entity)
        return {};
    const QList<ManagedObject *> results = QueryExecutor(*this, request, *entity).fetch(error);
    if (!request.relationshipKeyPathsForPrefetching.isEmpty())
        prefetch(results, request.relationshipKeyPathsForPrefetching);
    return results;
}

QList<ListedRow> ManagedObjectContext::fetchListedRows(const FetchRequest &request, Error *error)
{
    const EntityDescription *entity = fetchedEntity(request, error);
    if (!entity)
        return {};
    const QList<ListedRow> rows = QueryExecutor(*this, request, *entity).fetchRows(error);
    if (!request.relationshipKeyPathsForPrefetching.isEmpty()) {
        QList<ManagedObject *> made;
        for (const ListedRow &row : rows) {
            // Rows that carry no object are left out of prefetching.
            if (row.object)
                made.append(row.object);
        }
        prefetch(made, request.relationshipKeyPathsForPrefetching);
    }
    return rows;
}

QList<ManagedObject *> ManagedObjectContext::fetchStoredObjects(const EntityDescription &entity, qint64 afterKey,
                                                               int limit, Error *error)
{
    QList<ManagedObject *> results;
    SqliteStore *sqlite = store();
    // Pages by key: rows after `afterKey`, up to `limit` rows. An entity from another model, or a
    // limit of 0 or less, returns an empty list without setting `error`.
    if (!sqlite || entity.isAbstract() || &entity.model() != &m_coordinator->model() || limit <= 0)
        return results;
    std::vector<ManagedObject *> awakened;
    {
        auto guard = m_coordinator->lock();
        Error readError;
        if (!sqlite->fetchPage(
                entity, afterKey, limit, [&](StoredRow &row) { results.append(materialize(row, &awakened)); },
                &readError)) {
            // On a failed read the result is empty even if some rows were already materialized and
            // registered.
            Error::set(error, readError);
            return {};
        }
    }
    awake(awakened);
    return results;
}

qint64 ManagedObjectContext::countStoredObjects(const EntityDescription &entity, Error *error)
{
    SqliteStore *sqlite = store();
    // No store, or an abstract entity, gives 0 and sets no error.
    if (!sqlite || entity.isAbstract())
        return 0;
    auto guard = m_coordinator->lock();
    return sqlite->countRows(entity, error);
}

qsizetype ManagedObjectContext::countForFetchRequest(const FetchRequest &request, Error *error)
{
    const EntityDescription *entity = fetchedEntity(request, error);
    return entity ? QueryExecutor(*this, request, *entity).count(error) : 0;
}

std::optional<ManagedObjectContext::UnsavedRows> ManagedObjectContext::unsavedRows(const FetchRequest &request,
                                                                                  Error *error)
{
    const EntityDescription *entity = fetchedEntity(request, error);
    UnsavedRows unsaved;
    // `std::nullopt` when the entity is unknown or the executor fails; in both cases `error` says
    // why.
    if (!entity || !QueryExecutor(*this, request, *entity).unsavedRows(&unsaved.stored, &unsaved.matching, error))
        return std::nullopt;
    return unsaved;
}

QVariant ManagedObjectContext::aggregateForFetchRequest(const FetchRequest &request, const QString &operatorKeyPath,
                                                        Error *error)
{
    const EntityDescription *entity = fetchedEntity(request, error);
    return entity ? QueryExecutor(*this, request, *entity).aggregate(operatorKeyPath, error) : QVariant();
}

QVariant ManagedObjectContext::keptSumForFetchRequest(const FetchRequest &request, const QString &groupKey,
                                                      ManagedObject *group, const QString &operatorKeyPath, Error *error)
{
    const EntityDescription *entity = fetchedEntity(request, error);
    return entity ? QueryExecutor(*this, request, *entity).keptSum(groupKey, group, operatorKeyPath, error) : QVariant();
}

const EntityDescription *ManagedObjectContext::fetchedEntity(const FetchRequest &request, Error *error) const
{
    const EntityDescription *entity = m_coordinator ? m_coordinator->model().entity(request.entityName) : nullptr;
    if (!entity)
        Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::UnknownEntity,
                   QStringLiteral("There is no entity named \"%1\".").arg(request.entityName));
    return entity;
}

void ManagedObjectContext::deleteObject(ManagedObject *object)
{
    // Null, foreign, invalid and already deleted objects are ignored, so deleting the same object
    // twice does nothing the second time.
    if (!object || object->m_context != this || object->has(ManagedObject::Invalid)
        || object->has(ManagedObject::Deleted))
        return;
    // Called before any flag changes, so a snapshot taken after a write still holds the object as
    // it was before the deletion.
    willChangeObject(object);
    object->set(ManagedObject::Deleted, true);
    // The delete rules do not run here: the object waits in `m_unprocessedDeletes` for the next
    // `processPendingChanges`.
    object->set(ManagedObject::Processed, false);
    m_deleted.push_back(object);
    m_unprocessedDeletes.push_back(object);
    noteDeleted(object);
    registerUndo(object, [this, object] { undoDeletion(object); });
}

void ManagedObjectContext::applyDeleteRules(ManagedObject *object)
{
    const EntityDescription &entity = object->entity();
    for (const RelationshipDescription *relationship : entity.relationships()) {
        const int index = entity.propertyIndex(relationship->name);
        // Destinations are collected before anything is disconnected, because disconnecting
        // changes the lists being read.
        QList<ManagedObject *> destinations;
        if (relationship->toMany) {
            for (const QVariant &element : object->toMany(index))
                destinations.append(ManagedObject::fromVariant(element));
        } else if (ManagedObject *destination = object->relatedObject(relationship->name)) {
            destinations.append(destination);
        }
        // A Deny relationship is neither cascaded nor disconnected; its edges stay in place.
        if (relationship->deleteRule == DeleteRule::Deny)
            continue;
        for (ManagedObject *destination : std::as_const(destinations)) {
            if (relationship->deleteRule == DeleteRule::Cascade)
                deleteObject(destination);
            ObjectGraph::disconnect(*object, *relationship, *destination, true);
        }
    }
}

void ManagedObjectContext::processPendingChanges()
{
    // Guards against re-entry: delete rules and the signals they set off can call back into this
    // method.
    if (m_processing)
        return;
    // Deletions are about to change objects, so a write in flight has to finish first.
    if (!m_unprocessedDeletes.empty())
        waitForWrite();
    m_processing = true;
    // The delete rules follow deletions made already: their changes are the deleter's, also when they
    // run in a turn of the context's own work.
    const int turning = std::exchange(m_turning, 0);
    // Iterates by index because a cascade appends to `m_unprocessedDeletes` while the loop runs.
    // Deleting a document with two lines cascading gives entries 1 and 2, which this same pass
    // processes.
    for (std::size_t i = 0; i < m_unprocessedDeletes.size(); ++i) {
        ManagedObject *object = m_unprocessedDeletes[i];
        // Entries whose deletion was undone, that have already been processed, or that have left
        // the context are skipped; listing an object twice is therefore harmless.
        if (!object->has(ManagedObject::Deleted) || object->has(ManagedObject::Processed)
            || object->has(ManagedObject::Invalid))
            continue;
        object->set(ManagedObject::Processed, true);
        object->prepareForDeletion();
        applyDeleteRules(object);
    }
    m_unprocessedDeletes.clear();
    m_turning = turning;
    m_processing = false;
    postObjectsDidChange();
}

void ManagedObjectContext::postObjectsDidChange()
{
    if (m_noted.empty())
        return;
    ObjectsChange change;
    // The batch is moved out before anything is emitted, so changes that observers make during the
    // signal start a new batch. Clearing after the move leaves both containers in a known empty
    // state.
    const std::vector<ManagedObject *> noted = std::move(m_noted);
    const QHash<ManagedObject *, QSet<int>> notedKeys = std::move(m_notedKeys);
    m_noted.clear();
    m_notedKeys.clear();
    for (ManagedObject *object : noted) {
        // One category per object. Inserted is checked first: an object inserted and then updated
        // before posting is reported as inserted, with no key list, because `noteUpdated` skips
        // `note` for an object already noted.
        if (object->has(ManagedObject::NotedInserted)) {
            change.inserted.append(object);
        } else if (object->has(ManagedObject::NotedDeleted)) {
            change.deleted.append(object);
        } else if (object->has(ManagedObject::NotedUpdated)) {
            change.updated.append(object);
            change.changedKeys.insert(object, keyNames(object->entity(), notedKeys.value(object)));
        }
        // Clearing the noted bits lets the object be noted again in the next batch.
        object->m_flags &= ~ManagedObject::kNoted;
    }
    if (!change.isEmpty())
        emit objectsDidChange(change, QPrivateSignal());
}

void ManagedObjectContext::note(ManagedObject *object, quint32 kind)
{
    countChange();
    // An object is queued once per batch. Its kind bits are replaced rather than added to, so an
    // object inserted and then deleted in one batch is reported as deleted.
    if (!(object->m_flags & ManagedObject::kNoted))
        m_noted.push_back(object);
    object->m_flags = (object->m_flags & ~ManagedObject::kNoted) | kind;
    scheduleProcessing();
}

void ManagedObjectContext::forgetNoted()
{
    // Drops a batch without reporting it; the flags are cleared so the objects can be noted
    // afresh.
    for (ManagedObject *object : m_noted)
        object->m_flags &= ~ManagedObject::kNoted;
    m_noted.clear();
    m_notedKeys.clear();
}

void ManagedObjectContext::noteInserted(ManagedObject *object)
{
    // Index -1 marks a whole-object change, not the change of one property.
    noteChangeInTurns(object, ManagedObject::NotedInserted, -1);
    note(object, ManagedObject::NotedInserted);
}

void ManagedObjectContext::noteDeleted(ManagedObject *object)
{
    noteChangeInTurns(object, ManagedObject::NotedDeleted, -1);
    note(object, ManagedObject::NotedDeleted);
}

void ManagedObjectContext::runTurn(const std::function<void()> &turn) const
{
    // `m_turning` counts nested turns, so it is mutable here. The scope guard takes the count back
    // down even if the turn throws.
    ++m_turning;
    const auto turned = qScopeGuard([this] { --m_turning; });
    turn();
}

const ManagedObjectContext::ChangeMadeInTurns *ManagedObjectContext::changeMadeInTurns(const ManagedObject &object) const
{
    // The hash is keyed by non-const pointers, hence the cast; null means no turn changed the
    // object.
    const auto found = m_changesInTurns.constFind(const_cast<ManagedObject *>(&object));
    return found == m_changesInTurns.cend() ? nullptr : &found.value();
}

void ManagedObjectContext::noteChangeInTurns(ManagedObject *object, quint32 kind, int index)
{
    if (m_turning == 0) {
        // The work set the property itself: its value is the work's now.
        if (index >= 0 && !m_changesInTurns.isEmpty()) {
            const auto found = m_changesInTurns.find(object);
            if (found != m_changesInTurns.end())
                found->properties.remove(index);
        }
        return;
    }
    ++m_turnChanges;
    ChangeMadeInTurns &change = m_changesInTurns[object];
    if (kind == ManagedObject::NotedInserted) {
        change.inserted = true;
    } else if (kind == ManagedObject::NotedDeleted) {
        change.deleted = true;
    } else {
        const EntityDescription &entity = object->entity();
        // Index -1 walks every property of the entity; index 3 walks property 3 alone. Each
        // property walked is recorded along with its current value.
        for (int property = index >= 0 ? index : 0; property < (index >= 0 ? index + 1 : entity.propertyCount());
             ++property) {
            change.properties.insert(property);
            const RelationshipDescription *relationship = entity.relationshipAt(property);
            if (relationship && relationship->toMany && !relationship->isManyToMany())
                continue; // the other side's to-one says it
            const QVariant &value = object->propertySlots()[std::size_t(property)];
            change.values.insert(property, value);
            if (!relationship)
                continue;
            // The objects named by the value are collected in `held`, whether they come from a
            // to-one value or a to-many list.
            for (const QVariant &element : relationship->toMany ? value.toList() : QVariantList { value }) {
                if (ManagedObject *related = ManagedObject::fromVariant(element))
                    change.held.emplace_back(related);
            }
        }
    }
    // A save under way runs its willSave again before it writes.
    object->set(ManagedObject::Announced, false);
}

void ManagedObjectContext::waitForWrite() const
{
    // An invalid future means no write is in flight, and waiting on it would not be allowed.
    // Mutators call this first, so no change overlaps a write.
    if (m_writeEnds.valid())
        m_writeEnds.wait();
}

void ManagedObjectContext::willChangeObject(ManagedObject *object)
{
    waitForWrite();
    // Only the first change after a write began is recorded for each object; later changes find
    // the entry and return.
    if (!m_afterWrite || m_changedAfterWrite.contains(object))
        return;
    // A loaded object of the save holds what was written of it; any other holds nothing written, and
    // its saved values are taken as the store has them when it changes.
    const bool written = object->has(ManagedObject::Loaded) && !object->has(ManagedObject::Invalid)
        && (object->has(ManagedObject::Inserted) || object->has(ManagedObject::Dirty));
    m_changedAfterWrite.emplace(object, written ? std::make_unique<PropertySlots>(object->propertySlots()) : nullptr);
}

// Records a change to one property (or the whole object when index is -1), marks the object dirty
// on its first change, and queues it for the next report.
void ManagedObjectContext::noteUpdated(ManagedObject *object, int index)
{
    if (object->has(ManagedObject::Invalid))
        return;
    noteChangeInTurns(object, ManagedObject::NotedUpdated, index);
    countChange();
    // New objects stay listed in `m_inserted` only: an update never moves them to `m_dirty`.
    if (!object->has(ManagedObject::Inserted) && !object->has(ManagedObject::Dirty)) {
        object->set(ManagedObject::Dirty, true);
        m_dirty.push_back(object);
        ++m_dirtyCounts[&object->entity()];
        m_pendingLinks.enter(*object, false);
    }
    // A kept value follows values whose changes were reported already: it is written, never reported.
    const AttributeDescription *attribute = index >= 0 ? object->entity().attributeAt(index) : nullptr;
    if (attribute && attribute->kept)
        return;
    // Keys are reported for updated objects only: a new one is reported whole.
    if (index >= 0 && !object->has(ManagedObject::NotedInserted))
        m_notedKeys[object].insert(index);
    // An object already noted in this batch keeps its kind, so an inserted one is not turned into
    // an update.
    if (!(object->m_flags & ManagedObject::kNoted))
        note(object, ManagedObject::NotedUpdated);
}

void ManagedObjectContext::scheduleProcessing()
{
    // Private contexts process at the end of each piece of work instead.
    if (m_queue || m_processingScheduled)
        return;
    // Coalesces any number of changes into one queued call. The flag is cleared before processing,
    // so changes made while processing schedule another call.
    m_processingScheduled = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_processingScheduled = false;
            processPendingChanges();
        },
        Qt::QueuedConnection);
}

void ManagedObjectContext::registerUndo(ManagedObject *object, std::function<void()> action)
{
    // The step holds the object it names, so that releasing unused objects keeps it while the step stands.
    if (undoEnabled())
        m_undoManager->registerUndo(object, [held = ManagedObjectHold(object), action = std::move(action)] { action(); });
}

void ManagedObjectContext::undoInsertion(ManagedObject *object)
{
    if (object->has(ManagedObject::Invalid))
        return;
    // An insertion that was saved has a row now, so undoing it becomes a deletion, which
    // `undoDeletion` can take back.
    if (!object->has(ManagedObject::Inserted)) {
        // Saved since: taking the insertion back now deletes it.
        deleteObject(object);
        return;
    }
    willChangeObject(object);
    // The object leaves as if it had never been inserted: it is invalid but not deleted, so
    // `processPendingChanges` runs no delete rules for it.
    object->set(ManagedObject::Invalid, true);
    object->set(ManagedObject::Deleted, false);
    eraseLastObject(m_inserted, object);
    m_pendingLinks.leave(*object);
    --m_insertedCounts[&object->entity()];
    // Covers an object that was inserted and then deleted; its entry in `m_unprocessedDeletes` is
    // skipped later because it is invalid.
    eraseObject(m_deleted, object);
    noteDeleted(object);
    registerUndo(object, [this, object] { reinsert(object); });
}

void ManagedObjectContext::reinsert(ManagedObject *object)
{
    // Only an object that has left the context can come back; any other call returns.
    if (!object->has(ManagedObject::Invalid))
        return;
    willChangeObject(object);
    object->set(ManagedObject::Invalid, false);
    object->set(ManagedObject::Deleted, false);
    object->set(ManagedObject::Processed, false);
    object->set(ManagedObject::Inserted, true);
    object->set(ManagedObject::Loaded, true);
    // An object that was saved loses its permanent ID and is unregistered, and it comes back as a
    // new row under a fresh temporary ID.
    if (!object->m_objectID.isTemporaryID()) {
        m_registered.remove(object->m_objectID.key());
        object->set(ManagedObject::Registered, false);
        const qint64 number = g_nextTemporaryNumber.fetch_add(1);
        object->m_objectID = ManagedObjectID(&object->entity(), m_coordinator->storeIdentifier(), number, true);
    }
    // No committed values remain: a new object has nothing saved to compare against.
    object->m_committed.reset();
    const EntityDescription &entity = object->entity();
    // To-many slots that were never read become empty lists, as in `insertNewObject`; every other
    // value is kept as the object had it.
    for (int index = entity.attributeCount(); index < entity.propertyCount(); ++index) {
        QVariant &slot = object->propertySlots()[std::size_t(index)];
        if (entity.relationshipAt(index)->toMany && !slot.isValid())
            slot = QVariantList();
    }
    m_inserted.push_back(object);
    m_pendingLinks.enter(*object, true);
    ++m_insertedCounts[&object->entity()];
    noteInserted(object);
    registerUndo(object, [this, object] { undoInsertion(object); });
}

void ManagedObjectContext::undoDeletion(ManagedObject *object)
{
    // Three cases: an object that left the context comes back as new; an object still marked
    // deleted is undeleted in place; any other object is left alone, and `awakeFromUndo` is not
    // called for it.
    if (object->has(ManagedObject::Invalid)) {
        // The deletion was saved (or the object was new and is gone): it comes back as a new object.
        reinsert(object);
    } else if (object->has(ManagedObject::Deleted)) {
        willChangeObject(object);
        object->set(ManagedObject::Deleted, false);
        object->set(ManagedObject::Processed, false);
        eraseObject(m_deleted, object);
        eraseObject(m_unprocessedDeletes, object);
        // The object is reported as what it is now: new if it was inserted, updated otherwise.
        note(object, object->has(ManagedObject::Inserted) ? ManagedObject::NotedInserted : ManagedObject::NotedUpdated);
        registerUndo(object, [this, object] { deleteObject(object); });
    } else {
        return;
    }
    object->awakeFromUndo();
}

bool ManagedObjectContext::hasChanges() const
{
    // Each list entry is checked against the object's flags, so entries whose state changed since
    // they were listed do not count. Objects that were deleted before they were ever saved are not
    // changes.
    return std::any_of(m_inserted.begin(), m_inserted.end(), [](const ManagedObject *o) { return o->isInserted(); })
        || std::any_of(m_deleted.begin(), m_deleted.end(),
                       [](const ManagedObject *o) { return o->isDeleted() && !o->has(ManagedObject::Inserted); })
        || std::any_of(m_dirty.begin(), m_dirty.end(), [](const ManagedObject *o) { return o->isUpdated(); });
}

QList<ManagedObject *> ManagedObjectContext::insertedObjects() const
{
    QList<ManagedObject *> objects;
    for (ManagedObject *object : m_inserted) {
        if (object->isInserted())
            objects.append(object);
    }
    return objects;
}

QList<ManagedObject *> ManagedObjectContext::updatedObjects() const
{
    QList<ManagedObject *> objects;
    for (ManagedObject *object : m_dirty) {
        if (object->isUpdated())
            objects.append(object);
    }
    return objects;
}

QList<ManagedObject *> ManagedObjectContext::deletedObjects() const
{
    QList<ManagedObject *> objects;
    for (ManagedObject *object : m_deleted) {
        if (object->isDeleted() && !object->has(ManagedObject::Inserted))
            objects.append(object);
    }
    return objects;
}

ManagedObject *ManagedObjectContext::objectWithID(const ManagedObjectID &objectID)
{
    // Temporary IDs, null IDs and IDs of another store give null. Otherwise the result is a
    // registered object or a new fault, made without asking the store whether the row exists;
    // `fulfill` finds that out later.
    if (objectID.isNull() || objectID.isTemporaryID() || !m_coordinator
        || objectID.storeIdentifier() != m_coordinator->storeIdentifier())
        return nullptr;
    return objectForStoredID(objectID);
}

ManagedObject *ManagedObjectContext::objectRegisteredForID(const ManagedObjectID &objectID) const
{
    if (objectID.isNull())
        return nullptr;
    ManagedObject *object = nullptr;
    if (objectID.isTemporaryID()) {
        // Looked up rarely (a URI of an unsaved object), so new objects are not indexed by number.
        const auto found = std::find_if(m_inserted.begin(), m_inserted.end(), [&](const ManagedObject *candidate) {
            return candidate->m_objectID == objectID && !candidate->has(ManagedObject::Invalid);
        });
        object = found == m_inserted.end() ? nullptr : *found;
    } else {
        object = m_registered.value(objectID.key());
    }
    // The registry is keyed by stored key alone, so the entity has to match as well. An ID with
    // key 42 of one entity does not return the registered object with key 42 of another entity.
    return object && &object->entity() == objectID.entity() ? object : nullptr;
}

ManagedObject *ManagedObjectContext::existingObjectWithID(const ManagedObjectID &objectID, Error *error)
{
    auto missing = [&]() -> ManagedObject * {
        Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::NotFound,
                   QStringLiteral("The object does not exist."));
        return nullptr;
    };
    if (objectID.isNull() || !m_coordinator || objectID.storeIdentifier() != m_coordinator->storeIdentifier())
        return missing();
    ManagedObject *object = objectRegisteredForID(objectID);
    if (!object && !objectID.isTemporaryID()) {
        SqliteStore *sqlite = store();
        if (!sqlite)
            return missing();
        StoredRow row;
        SqliteStore::RowLookup lookup;
        {
            auto guard = m_coordinator->lock();
            lookup = sqlite->fetchRow(objectID, &row, error);
        }
        // A failed read returns null with the store's error in `error`, not `NotFound`.
        if (lookup == SqliteStore::RowLookup::Failed)
            return nullptr;
        if (lookup == SqliteStore::RowLookup::NotFound)
            return missing();
        std::vector<ManagedObject *> awakened;
        object = materialize(row, &awakened);
        awake(awakened);
    }
    // Loading here reveals a row deleted from the store: `fulfill` marks such an object invalid,
    // and the check below then reports it missing.
    if (object)
        object->ensureLoaded();
    if (!object || object->has(ManagedObject::Invalid) || object->has(ManagedObject::Deleted))
        return missing();
    return object;
}

ManagedObject *ManagedObjectContext::objectForURIRepresentation(const QString &uri)
{
    if (!m_coordinator)
        return nullptr;
    return existingObjectWithID(m_coordinator->managedObjectIDForURIRepresentation(uri));
}

void ManagedObjectContext::reset()
{
    waitForWrite();
    // In the middle of a save, after its write has begun, the reset is deferred: `m_afterSave`
    // runs it again once the save is done.
    if (m_afterWrite) {
        m_afterSave = [this] { reset(); };
        return;
    }
    if (m_saving)
        m_saveRestarts = true;
    countChange();
    // The objects leave with the values they held: the keys among them become objects first (which adds
    // objects, hence by index).
    for (std::size_t at = 0; at < m_objects.size(); ++at) {
        // Iterates by index because `makeObjectsOfHeldKeys` can append new objects to `m_objects`;
        // those objects are reached in this same loop.
        if (!m_objects[at]->has(ManagedObject::Invalid))
            m_objects[at]->makeObjectsOfHeldKeys();
    }
    m_keyHolders.clear();
    // Objects remain owned by `m_objects` but become invalid and unregistered, so pointers held
    // elsewhere stay valid while pointing at dead objects.
    for (const auto &object : m_objects) {
        if (object->has(ManagedObject::Invalid))
            continue;
        object->willTurnIntoFault();
        object->set(ManagedObject::Invalid, true);
        object->set(ManagedObject::Registered, false);
    }
    m_registered.clear();
    m_inserted.clear();
    m_insertedCounts.clear();
    m_deleted.clear();
    m_dirty.clear();
    m_dirtyCounts.clear();
    m_pendingLinks.clear();
    m_unprocessedDeletes.clear();
    // Values computed from the dropped objects no longer hold, and undo steps naming them are
    // removed as well.
    m_dependencies.invalidateAll();
    forgetNoted();
    m_changesInTurns.clear();
    if (m_undoManager)
        m_undoManager->removeAllActions();
}

void ManagedObjectContext::refreshObject(ManagedObject *object, bool mergeChanges)
{
    // New objects have nothing stored to go back to, so they are ignored, along with null, foreign
    // and invalid objects.
    if (!object || object->m_context != this || object->has(ManagedObject::Invalid)
        || object->has(ManagedObject::Inserted))
        return;
    if (!object->has(ManagedObject::Loaded)) {
        // A fault has no full values to drop; only partly read values are discarded.
        object->dropPartlyRead();
        return;
    }
    willChangeObject(object);
    countChange();
    object->willTurnIntoFault();
    // Values of other objects computed from this one's may rest on values it is about to drop.
    m_dependencies.invalidateAll();
    // Merging keeps the object dirty: `applyStoredValues` updates it, and the method returns
    // before the dirty bookkeeping below.
    if (mergeChanges && object->m_committed) {
        applyStoredValues(object);
        object->awakeFromFetch();
        return;
    }
    // Without merging, the committed values are restored and the edits are thrown away.
    if (object->m_committed)
        object->m_values = *object->m_committed;
    object->m_committed.reset();
    if (object->has(ManagedObject::Dirty)) {
        object->set(ManagedObject::Dirty, false);
        // The per-entity count goes down only when the object was actually found in `m_dirty`.
        if (std::erase(m_dirty, object) > 0)
            --m_dirtyCounts[&object->entity()];
        m_pendingLinks.leave(*object);
    }
    const EntityDescription &entity = object->entity();
    // To-many slots become invalid, so the next access reads them again and reconciles them.
    for (int index = entity.attributeCount(); index < entity.propertyCount(); ++index) {
        if (entity.relationshipAt(index)->toMany)
            object->propertySlots()[std::size_t(index)] = QVariant();
    }
    // No longer loaded, so the next access fulfills the object from the store.
    object->set(ManagedObject::Loaded, false);
}
