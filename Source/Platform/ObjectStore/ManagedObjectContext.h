// A scratch pad of stored objects: inserts, fetches, changes and deletes objects, and saves them to the
// coordinator's store in one transaction. It owns its objects; their pointers stay valid until the
// context is destroyed or its owner calls releaseUnusedObjects, which lets go of the objects nobody
// needs (code that keeps objects beyond that holds them with ManagedObjectHold). A main-queue context belongs to the thread that made it (the main thread) and has an undo
// manager; a private-queue context runs its work on a serial queue of its own through perform and
// performAndWait. Higher layers attach per-context state of their own types (the sync layer's current
// change set) with setAttachment.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/ObjectStore/ContextChanges.h"
#include "Platform/ObjectStore/DependencyIndex.h"
#include "Platform/ObjectStore/FetchRequest.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectHold.h"
#include "Platform/ObjectStore/PendingLinks.h"
#include "Platform/ObjectStore/SaveRecords.h"
#include "Platform/Undo/UndoManager.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <span>
#include <typeindex>
#include <unordered_map>
#include <vector>

class DispatchQueue;
class KeptPlans;
class PersistentStoreCoordinator;
class SqliteStore;
struct ListedRow;
struct StoredKey;
struct StoredRow;

class ManagedObjectContext : public QObject
{
    Q_OBJECT

public:
    enum class ConcurrencyType { MainQueue, PrivateQueue };

    explicit ManagedObjectContext(ConcurrencyType type = ConcurrencyType::MainQueue, QObject *parent = nullptr);
    ~ManagedObjectContext() override;

    ConcurrencyType concurrencyType() const { return m_type; }
    void setPersistentStoreCoordinator(std::shared_ptr<PersistentStoreCoordinator> coordinator);
    PersistentStoreCoordinator *persistentStoreCoordinator() const { return m_coordinator.get(); }
    std::shared_ptr<PersistentStoreCoordinator> sharedCoordinator() const { return m_coordinator; }

    // A main-queue context starts with an undo manager of its own; null turns undo off. A manager set
    // from outside is not owned.
    UndoManager *undoManager() const { return m_undoManager; }
    void setUndoManager(UndoManager *undoManager);

    // State a higher layer keeps per context, one slot per type; null when none is attached. The context
    // shares ownership while it is attached. Used on the context's thread.
    template<class T> std::shared_ptr<T> attachment() const
    {
        const auto found = m_attachments.find(std::type_index(typeid(T)));
        return found == m_attachments.end() ? nullptr : std::static_pointer_cast<T>(found->second);
    }
    // Null detaches.
    template<class T> void setAttachment(std::shared_ptr<T> value)
    {
        if (value)
            m_attachments[std::type_index(typeid(T))] = std::move(value);
        else
            m_attachments.erase(std::type_index(typeid(T)));
    }

    // Called inside the transaction of each save, after every object's willSave ran; what it answers
    // (SaveRecords.h) is written in that transaction: its keys merged into the store's metadata, its
    // record appended to the store's save records. What a higher layer keeps beside the objects (the
    // changes not yet synced) is so written exactly with the save that made it, or not at all. Empty
    // additions write nothing; an empty function turns the hook off. `outcome`, when given, hears whether
    // that transaction committed and the id of the record it appended (0 for none), still inside the
    // store's lock: saves of several contexts on one store are so told in the order the store took them.
    using SaveMetadataProvider = std::function<SaveAdditions()>;
    using SaveOutcomeHandler = std::function<void(bool committed, qint64 recordID)>;
    void setSaveMetadataProvider(SaveMetadataProvider provider, SaveOutcomeHandler outcome = {})
    {
        m_saveMetadataProvider = std::move(provider);
        m_saveOutcomeHandler = std::move(outcome);
    }

    // Kept values (README.md, "Kept values"): attributes marked "kept" hold figures an object's class
    // computes from other stored values. From willSave: `keepValues` makes this save write the object's
    // kept values as they are set; `clearKeptValues` makes it set the kept values of every stored object
    // of the entity to null (a change that may alter figures of objects no context has in memory). A save
    // from a context that has not taken up every earlier save of the store (its own and those merged
    // into it) writes null instead of the kept values of the objects it writes, since it computed them
    // from values that may be out of date.
    void keepValues(ManagedObject *object);
    // As keepValues, for figures computed from kept values other objects hold as stored: a clearing in the
    // same save may leave those out of date, so it takes this object's kept values too.
    void keepValuesReadFromKept(ManagedObject *object);
    void clearKeptValues(const EntityDescription &entity);
    // From willSave: true the first time the save under way asks for this object's `figure`, false after;
    // always true outside a save. The values a kept figure reads do not change between willSave calls,
    // so a figure that several changes of one save move (a document's balance: its lines, each payment,
    // each link) is computed once.
    bool firstKeepInSave(const ManagedObject &object, const char *figure);
    // Whether this context has taken up every save of its store so far.
    bool isCurrentWithStore() const;

    // Runs `work` on the context's queue: asynchronously, or waiting for it (at once when already there).
    // Pending changes are processed after each piece of work. The context must outlive work it queued.
    void perform(std::function<void()> work);
    void performAndWait(const std::function<void()> &work);

    // A new object of a concrete entity, with its defaults, a temporary ID, and awakeFromInsert called.
    // Null for an unknown or abstract entity.
    ManagedObject *insertNewObject(const QString &entityName);
    // The same with these attribute values in place of the defaults before the object awakes, so that
    // awakeFromInsert finds them (an object taken in with its unique id makes none of its own). Keys that
    // name no attribute are ignored; values are coerced as setValueForKey coerces them.
    ManagedObject *insertNewObject(const QString &entityName, const QVariantMap &attributeValues);
    // The same with the values by slot (EntityDescription::propertyIndex, looked up once by a caller that
    // inserts many objects of one entity, as an import inserts millions of lines): no map keyed by name
    // per object, no look-up per value. Slots that hold no attribute are ignored.
    using SlotValue = std::pair<int, QVariant>;
    ManagedObject *insertNewObject(const EntityDescription &entity, std::span<const SlotValue> attributeValues);
    template<class T> T *insertNewObject(const QString &entityName)
    {
        return dynamic_cast<T *>(insertNewObject(entityName));
    }

    // The matching objects: stored ones with this context's pending values, new ones included, deleted
    // ones left out. Without sort descriptors: stored objects by primary key, then new objects in the
    // order they were inserted. An empty result and *error when the store cannot be read.
    // Predicates, sort descriptors, limits and offsets run in SQL where they can (README.md, "Queries").
    QList<ManagedObject *> executeFetchRequest(const FetchRequest &request, Error *error = nullptr);
    // As executeFetchRequest, for a list that makes objects only for the rows it shows: with a fetch batch
    // size, the rows SQL alone selects and orders come as their keys where this context has no object for
    // them yet (ListedRow); those are neither made nor prefetched.
    QList<ListedRow> fetchListedRows(const FetchRequest &request, Error *error = nullptr);
    // How many objects executeFetchRequest would give.
    qsizetype countForFetchRequest(const FetchRequest &request, Error *error = nullptr);
    // What only this context knows of a count, for one taken elsewhere of the store alone (on another
    // thread): the stored rows of the request whose judgement its unsaved changes may have moved (changed,
    // deleted, reading a changed object, or whose kept values a change may have moved:
    // ManagedObject::rowsUnsavedChangesReach), and which of those and of the new objects match the request
    // now. The store's count of the other rows, plus the matching ones, is countForFetchRequest's. None
    // where the rows cannot be told (a class that cannot tell what a change reaches, as with a new tax
    // rate; a limit or offset) or the store cannot be read.
    struct UnsavedRows
    {
        QList<ManagedObjectID> stored;
        QList<ManagedObject *> matching;
    };
    std::optional<UnsavedRows> unsavedRows(const FetchRequest &request, Error *error = nullptr);
    // A collection operator applied to the objects executeFetchRequest would give, as
    // KeyValue::valueForKeyPath applies it to their list ("@sum.amount", "@max.entryDate", "@count"); @sum,
    // @avg, @min, @max and @count of stored attributes run in SQL, decimals summed exactly.
    QVariant aggregateForFetchRequest(const FetchRequest &request, const QString &operatorKeyPath,
                                      Error *error = nullptr);
    // aggregateForFetchRequest(request, "@sum.key") over the objects whose to-one `groupKey` is `group`,
    // for a figure asked again and again of a large store (an item's sold quantity over its lines): the store
    // keeps each group's stored sum, carries it along every save and adds this context's pending changes,
    // so asking costs those changes rather than the group's rows. Computed each time instead where the
    // request's predicate holds objects, and for new groups, other operators, limits and offsets.
    QVariant keptSumForFetchRequest(const FetchRequest &request, const QString &groupKey, ManagedObject *group,
                                    const QString &operatorKeyPath, Error *error = nullptr);

    // Reading a large store page by page (a store migration): at most `limit` stored objects of one
    // concrete entity whose primary keys follow `afterKey`, in key order, as the store holds them
    // (pending changes of this context are neither applied nor added). Empty and *error when the store
    // cannot be read.
    QList<ManagedObject *> fetchStoredObjects(const EntityDescription &entity, qint64 afterKey, int limit,
                                              Error *error = nullptr);
    // The number of stored objects of one concrete entity; -1 and *error when the store cannot be read.
    qint64 countStoredObjects(const EntityDescription &entity, Error *error = nullptr);

    // Marks the object deleted; delete rules run at the next processPendingChanges.
    void deleteObject(ManagedObject *object);
    // Applies delete rules and posts objectsDidChange for what changed since the last call. Runs by
    // itself at the end of each event-loop turn (main queue) or piece of work (private queue).
    void processPendingChanges();

    bool hasChanges() const;
    QList<ManagedObject *> insertedObjects() const;
    QList<ManagedObject *> updatedObjects() const;
    QList<ManagedObject *> deletedObjects() const;

    // Writes every pending change in one transaction. On failure (a missing mandatory value, a deny
    // rule, the store refusing) nothing is written, the pending changes stay, and *error says why.
    [[nodiscard]] bool save(Error *error = nullptr);
    // The same, with `metadata` merged into the store's metadata (as PersistentStoreCoordinator::setMetadata
    // merges it) in the save's transaction: what a caller notes of the changes is stored exactly with them,
    // and both cost one flush to the disk. Without changes to save, nothing is written.
    [[nodiscard]] bool save(const QVariantMap &metadata, Error *error = nullptr);
    // Waits for the write a save left running behind it (SaveWriteScope::setWritesBehind) and tells whether
    // it was stored; true at once without one. Every save does so first. False and *error when it was not:
    // what that save handed over is then taken back in memory too, as the store still holds it (its new
    // objects leave as if deleted elsewhere, the objects it changed read their stored values again, pending
    // changes on top), and objectsDidChange reports the objects that left.
    bool settleWrites(Error *error = nullptr);
    // Drops every pending change: inserted objects leave, deleted ones come back, values return to the
    // saved ones; objectsDidChange reports it at once (the new objects as deleted, the deleted ones as
    // inserted, the restored ones as updated). Clears the undo stack, whose steps may name what was dropped; `Keep` keeps it, for
    // changes made after a save with undo registration off (no step names them).
    // A rollback asked for in a turn of a save whose write began (there is no going back on what it
    // wrote) happens once that save has marked what it wrote: it then drops what changed since.
    enum class UndoHistory { Clear, Keep };
    void rollback(UndoHistory undoHistory = UndoHistory::Clear);
    // Drops the changes of the context's own work that lets the event loop turn (runTurn; a sync's apply
    // that failed) and keeps what was changed in its turns (changeMadeInTurns): those stay pending as
    // ordinary changes, for the next save to write, with undo steps where undo registers now; a value naming
    // an object the rollback took away (a new object of the work) is not set again. For work that began on
    // a saved context, so that every pending change is the work's or the turns'. Keeps the undo stack.
    void rollbackKeepingChangesInTurns();
    // Forgets every object (willTurnIntoFault on each; pointers stay valid but detached) and the undo stack;
    // in a turn of a save whose write began, once that save has marked what it wrote.
    void reset();
    // Drops the object's values so they are read again; with `mergeChanges` its pending changes stay on top.
    void refreshObject(ManagedObject *object, bool mergeChanges);

    // Lets go of the objects nothing needs, so that reading through a large store keeps memory bounded.
    // Kept are the objects that are changed (inserted, updated, deleted, or waiting to be reported),
    // observed or observing, held (ManagedObjectHold), and those reached from a kept object through its
    // relationships; unchanged objects nobody observes first let go of their to-many values (read again
    // on use), so a held document lets go of its lines. Every pointer to a released object dangles (in
    // sanitizer builds using one fails at once). Undo steps hold the objects their actions name, so those
    // stay while the steps do; whoever registers an action naming an object holds it. How many objects went.
    qsizetype releaseUnusedObjects();
    // How many objects the context has in memory.
    qsizetype objectCount() const { return qsizetype(m_objects.size()); }

    // Reads, in a few queries instead of one per object, what `objects` reach through each key path of
    // relationships ("lineItems", "lineItems.item", "client.defaultAddress"): the values of the objects on
    // the way and at the end, and the to-many values on the way. Values already read are kept (pending
    // changes included); reading them afterwards goes to the store no more. Fetch requests do the same
    // for their results with relationshipKeyPathsForPrefetching.
    void prefetch(const QList<ManagedObject *> &objects, const QStringList &keyPaths);
    // A fault read on first use reads up to this many other faults of its entity with it, in one query.
    static constexpr std::size_t kFaultBatchSize = 128;
    // As loadFaults(objects), reading only the values of `properties` (stored ones, by name) where any are
    // given: the faults stay faults that hold them (ManagedObject::isPartlyRead); those partly read already
    // stay as they are.
    void loadFaults(const QList<ManagedObject *> &objects, const QStringList &properties);

    // Reads the values of the faults among `objects` in one query per entity and 256 keys, as a list does
    // for the rows it is about to show; objects already read stay as they are.
    void loadFaults(const QList<ManagedObject *> &objects);
    // The stored values of `attributes` of the rows of one concrete entity with these keys, by key, read
    // without making objects (one query per 256 keys): what a search among the rows of a long list compares.
    // Keys without a row are left out; so is everything when the store cannot be read.
    QHash<qint64, QVariantList> storedValues(const EntityDescription &concrete, const std::vector<qint64> &keys,
                                             const QStringList &attributes);
    // The same handed to `visit` row by row as they are read (the values in the order of `attributes`),
    // with no map of the rows: what a list reads of a batch of rows it shows. False when the store
    // cannot be read (rows visited before stand as read).
    using StoredValuesVisitor = std::function<void(qint64 key, std::span<QVariant> values)>;
    bool visitStoredValues(const EntityDescription &concrete, const std::vector<qint64> &keys,
                           const QStringList &attributes, const StoredValuesVisitor &visit);
    // Whether an object of this context stands for the stored row with this key (keys are unique across
    // entities).
    bool hasObjectForKey(qint64 key) const { return m_registered.contains(key); }

    // The object for an ID: registered, or read from the store. Null when no such object exists, it is
    // deleted, or the ID belongs to another store.
    ManagedObject *existingObjectWithID(const ManagedObjectID &objectID, Error *error = nullptr);
    ManagedObject *objectRegisteredForID(const ManagedObjectID &objectID) const;
    // The object for a permanent ID of this context's store without reading it: the registered object,
    // or one whose values are read on first use. Null for a null, temporary or foreign ID.
    ManagedObject *objectWithID(const ManagedObjectID &objectID);
    // existingObjectWithID for a URI string; null for anything that does not resolve.
    ManagedObject *objectForURIRepresentation(const QString &uri);

    // Which cached values of this context's objects follow which stored values; every change of a stored
    // value passes through it before observers hear of the change.
    DependencyIndex &dependencyIndex() { return m_dependencies; }

    // Brings the main context up to date with a save of another context on the same coordinator: saved
    // values replace unchanged values of registered objects, deleted objects leave, and to-many values
    // that the save touched are read again. Pending changes of this context stay. When the store cannot
    // be read, what could be read is merged, the rest keeps its old values, and false and *error say so.
    bool mergeChangesFromContextDidSave(const ContextSaveInfo &info, Error *error = nullptr);
    // How many saves of other contexts (that changed anything) were merged here: what the store says of
    // any object may have changed with each, where this context's own edits and saves change only what
    // they reach.
    quint64 mergesTaken() const { return m_mergesTaken; }

    // A count that grows at the moment anything of this context's objects changes, made here or merged (an
    // insert, a delete, a value, a rollback, reset or refresh, a save), not at the end of the event-loop
    // turn as objectsDidChange. Read on any thread, and kept beyond the context if need be: what another
    // thread keeps, computed from the objects at one count, is still current while the count stays.
    using ChangeCounter = std::atomic<quint64>;
    std::shared_ptr<const ChangeCounter> changeCounter() const { return m_changeCounter; }

    // Long work of this context that lets the event loop turn between its steps (SaveWriteScope's turn)
    // runs each turn through here. Whatever changes the context in such a turn, or while a save's write
    // runs on another thread, comes from elsewhere: the save has that object's willSave run again before
    // it writes, a change once the write began is not counted as written (the object stays changed
    // against the values written, for the next save), and the change is told from the work's own
    // (changeMadeInTurns). A change during the write waits for the write to end.
    void runTurn(const std::function<void()> &turn) const;
    // What of `object` was changed in such turns since the context last saved: the properties by index
    // (a later change of one by the work itself takes it out), whether it was inserted or deleted there.
    // Null where nothing was.
    struct ChangeMadeInTurns
    {
        QSet<int> properties;
        bool inserted = false;
        bool deleted = false;
        // The last value the turns gave each attribute and to-one (or many-to-many) value, kept also when
        // the work set it again since (rollbackKeepingChangesInTurns puts it back); the objects they name
        // are held.
        QHash<int, QVariant> values;
        std::vector<ManagedObjectHold> held;
    };
    const ChangeMadeInTurns *changeMadeInTurns(const ManagedObject &object) const;

signals:
    // Coalesced per event-loop turn (or piece of work): what was inserted, changed and deleted since.
    void objectsDidChange(const ObjectsChange &change, QPrivateSignal);
    void willSave(QPrivateSignal);
    void didSave(const ContextSaveInfo &info, QPrivateSignal);

private:
    friend class ManagedObject;
    friend class ObjectGraph;
    friend class QueryExecutor;

    SqliteStore *store() const;
    // The plans of the kept sums this context asked for (QueryExecutor::keptSum).
    KeptPlans &keptPlans();
    // The entity a request names; null and *error for an unknown name.
    const EntityDescription *fetchedEntity(const FetchRequest &request, Error *error) const;
    // `emptyValues` false: no slots are made; the caller fills the values at once (fill), or the object is a
    // fault whose slots are made on first use (ManagedObject::propertySlots).
    ManagedObject *createObject(const EntityDescription &entity, bool emptyValues = true);
    // The registered object for a stored ID, or a new one whose values are read on first use.
    ManagedObject *objectForStoredID(const ManagedObjectID &objectID);
    // The same for a to-one value read from a row.
    ManagedObject *objectForStoredKey(const StoredKey &stored);
    // The object of a key `holder` holds in its slot at `index` (ManagedObject::KeysHeld), as a value.
    // Where it is made anew, the same slot of the rows that hold keys and were read lately is made its
    // object too: a list asks its rows in turn, and reading the first fault reads the others with it.
    QVariant objectForHeldKey(const ManagedObject &holder, int index, StoredKey key);
    // Takes the row's values; the object's empty slots are let go at once, not left with rows read in a
    // batch until it is done. To-one values stay keys until asked for.
    void fill(ManagedObject *object, StoredRow &row);
    // Notes that `object` holds keys in the slots just read (ManagedObject::KeysHeld) when it does.
    void noteHeldKeys(ManagedObject *object);
    // Reads the values of the properties at `properties` (of `entity`, a bit each in `read`) of the faults
    // among `objects` into them, leaving them faults.
    void readPartly(const std::vector<ManagedObject *> &objects, const EntityDescription &entity,
                    const std::vector<int> &properties, quint64 read);
    // The registered object for a row, given the row's values when it has none yet (the row's values are
    // used up then); those objects are added to `awakened` for awakeFromFetch once the store is no longer
    // locked.
    ManagedObject *materialize(StoredRow &row, std::vector<ManagedObject *> *awakened);
    void awake(const std::vector<ManagedObject *> &objects);
    void fulfill(const ManagedObject *object);
    // A to-many value as the store holds it (*stored) and with this context's unsaved edges applied;
    // *readError when the store could not be read (*stored is then incomplete).
    QVariantList reconciledToMany(const ManagedObject *object, int index, QVariantList *stored,
                                  Error *readError = nullptr);
    // The same for a value already read from the store.
    QVariantList reconciledToMany(const ManagedObject *object, int index, const QVariantList &stored);
    void loadToMany(const ManagedObject *object, int index);
    void assignToMany(ManagedObject *object, int index, const QVariantList &stored, const QVariantList &current);
    // Reads the values of the faults among `objects` with one query per entity and batch of keys.
    void fulfillAll(const std::vector<ManagedObject *> &objects);
    // Reads up to kFaultBatchSize of the faults of the entity still waiting to be read.
    void fulfillWaitingFaults(const EntityDescription &entity);
    // Reads the one-to-many value at `relationship` of each owner that has not read it, in batches.
    void loadToManyOfOwners(const std::vector<ManagedObject *> &owners, const RelationshipDescription &relationship);
    // Takes the stored values of the keys the object has not changed itself; the keys whose values changed.
    // A row that cannot be read changes nothing and sets *readError.
    QStringList applyStoredValues(ManagedObject *object, Error *readError = nullptr);
    // Reads again the loaded, unchanged to-many values whose destinations include a touched entity,
    // telling observers what was inserted and removed; such objects are added to change->updated. A value
    // that cannot be read stays as it was and sets *readError (the first such error).
    void reloadToManyValues(const QSet<const EntityDescription *> &touched, ObjectsChange *change,
                            Error *readError = nullptr);

    // A stored value of the object changed (after the change, before observers hear of it).
    void storedValueDidChange(ManagedObject *object, int index)
    {
        object->noteSlotChanged(index);
        countChange();
        m_dependencies.valueDidChange(*object, index);
        m_pendingLinks.valueDidChange(*object, index);
    }
    void countChange() { m_changeCounter->fetch_add(1, std::memory_order_acq_rel); }

    // Before `object` changes, is inserted or deleted on the context's thread: waits for a write in flight
    // (its thread reads the objects and the pending lists), and once a save's write began keeps the values
    // it wrote of an object changed since, so that the save counts as written only those.
    void willChangeObject(ManagedObject *object);
    // Waits for the write of a save under way, when it runs on another thread.
    void waitForWrite() const;
    // A change of `object` (`kind` as note takes it; `index` the property, -1 for every one) in a turn of
    // the context's own work, or by the work itself.
    void noteChangeInTurns(ManagedObject *object, quint32 kind, int index);
    // A deletion that was saved, or of a new object never saved: the object leaves the context.
    void forgetDeletion(ManagedObject *object);
    // After a save's write, where something changed since it began: marks saved only what was written.
    void keepChangesAfterWrite(const QList<ManagedObject *> &inserted, const QList<ManagedObject *> &deleted,
                               std::vector<std::unique_ptr<PropertySlots>> *committed);
    void noteInserted(ManagedObject *object);
    // `index`: the property that changed, reported in ObjectsChange::changedKeys (-1: not known).
    void noteUpdated(ManagedObject *object, int index = -1);
    void noteDeleted(ManagedObject *object);
    // Records what objectsDidChange will report for the object; `kind` replaces an earlier kind.
    void note(ManagedObject *object, quint32 kind);
    void forgetNoted();
    void scheduleProcessing();
    void postObjectsDidChange();

    // Whether changes register undo now; checked before an action is even built.
    bool undoEnabled() const { return m_undoManager && m_undoManager->isUndoRegistrationEnabled(); }
    void registerUndo(ManagedObject *object, std::function<void()> action);
    void undoInsertion(ManagedObject *object);
    void reinsert(ManagedObject *object);
    void undoDeletion(ManagedObject *object);
    void applyDeleteRules(ManagedObject *object);

    bool validateForSave(const QList<ManagedObject *> &changed, const QList<ManagedObject *> &deleted,
                         Error *error) const;
    bool writeChanges(const QList<ManagedObject *> &inserted, const QList<ManagedObject *> &updated,
                      const QList<ManagedObject *> &deleted, const QVariantMap &metadata, Error *error);
    // The same, the rows taken from the objects here (keys reserved ahead) and written on a thread of the
    // scope's, which holds the store's lock when this returns: reads of the store wait for the write.
    bool writeChangesBehind(const QList<ManagedObject *> &inserted, const QList<ManagedObject *> &updated,
                            const QList<ManagedObject *> &deleted, const QVariantMap &metadata, Error *error);
    // A save's rows as values, and writing them inside its transaction (on any thread).
    struct PreparedWrite;
    // `turn` (may be empty) runs between the objects.
    PreparedWrite prepareWrite(const QList<ManagedObject *> &inserted, const QList<ManagedObject *> &updated,
                               const QList<ManagedObject *> &deleted, const std::function<void()> &turn = {}) const;
    static bool writePrepared(SqliteStore &store, const PreparedWrite &write, Error *error);
    // An object whose row is gone from the store (deleted elsewhere, or never written) leaves the context.
    void forgetStoredObject(ManagedObject *object);
    // The objects whose kept values this save writes: those the classes named and every written object of
    // an entity with kept values.
    // By entity name, every stored key whose value differs from the committed one in any of `updated`,
    // and the kept figures of the entities of `kept`.
    static QHash<QString, QStringList> changedKeysByEntity(const QList<ManagedObject *> &updated,
                                                           const std::vector<ManagedObject *> &kept);
    std::vector<ManagedObject *> keptObjectsOfSave(const QList<ManagedObject *> &inserted,
                                                   const QList<ManagedObject *> &updated) const;
    // Sets the kept values of the object to null in memory, as a save wrote them or a clear left them.
    static void forgetKeptValues(ManagedObject *object);
    // Records that this context has taken up save number `number` of its coordinator.
    void takeUpSave(qint64 number);

    const ConcurrencyType m_type;
    std::shared_ptr<PersistentStoreCoordinator> m_coordinator;
    std::shared_ptr<DispatchQueue> m_queue; // private contexts only
    QPointer<UndoManager> m_undoManager;
    bool m_ownsUndoManager = false;

    DependencyIndex m_dependencies;
    std::vector<std::unique_ptr<ManagedObject>> m_objects;
    // The slots of new objects, a block for many: an import makes a million, each a kilobyte that glibc
    // serves past its quick lists, and sorting the freed ones was a second of an import's main thread.
    PropertySlots::Batch m_newSlots;
    QHash<const EntityDescription *, ManagedObject *(*)()> m_factories;
    QHash<qint64, ManagedObject *> m_registered; // by primary key (keys are unique across entities)
    // Faults made for stored IDs, by entity, newest last; some may have been read since.
    QHash<const EntityDescription *, std::vector<ManagedObject *>> m_faults;
    // Objects read lately that hold keys, newest last (objectForHeldKey); some may have made them since.
    std::vector<ManagedObject *> m_keyHolders;
    std::vector<ManagedObject *> m_inserted; // pending inserts, in insertion order
    // How many of the pending inserts are of each entity: a fetch skips them when none is of its kind.
    QHash<const EntityDescription *, qsizetype> m_insertedCounts;
    std::vector<ManagedObject *> m_deleted; // pending deletes, in deletion order
    std::vector<ManagedObject *> m_dirty; // objects whose stored values may have changed
    // How many of them are of each entity: a to-many value whose members can be of no pending kind
    // needs no look at the pending edges.
    QHash<const EntityDescription *, qsizetype> m_dirtyCounts;
    PendingLinks m_pendingLinks; // the objects of m_inserted and m_dirty by the targets of their to-one edges
    std::vector<ManagedObject *> m_unprocessedDeletes;
    std::vector<ManagedObject *> m_noted; // changes not yet reported by objectsDidChange
    std::unordered_map<std::type_index, std::shared_ptr<void>> m_attachments;
    SaveMetadataProvider m_saveMetadataProvider;
    std::unique_ptr<KeptPlans> m_keptPlans; // made when first asked; planned for the coordinator's model
    // Kept values of the save being prepared (keepValues, clearKeptValues).
    QSet<ManagedObject *> m_keptObjects;
    QSet<ManagedObject *> m_keptFromKept; // kept by keepValuesReadFromKept
    QSet<const EntityDescription *> m_keptCleared;
    QSet<std::pair<const ManagedObject *, const char *>> m_keptInSave; // asked by firstKeepInSave
    // The saves of the coordinator this context has taken up: all up to m_savesTakenUp, and these later ones.
    qint64 m_savesTakenUp = 0;
    QSet<qint64> m_laterSavesTakenUp;
    // Whether the save being written ran while the context had taken up every earlier save.
    bool m_savingCurrent = true;
    qint64 m_lastSaveNumber = 0;
    struct WriteBehind;
    std::shared_ptr<WriteBehind> m_writeBehind; // the write a save left running, until settled
    quint64 m_mergesTaken = 0;
    SaveOutcomeHandler m_saveOutcomeHandler;
    QHash<ManagedObject *, QSet<int>> m_notedKeys; // the properties they changed
    bool m_processingScheduled = false;
    const std::shared_ptr<ChangeCounter> m_changeCounter = std::make_shared<ChangeCounter>(0);
    bool m_processing = false;
    bool m_saving = false;
    // Turns of the context's own work under way (runTurn), and a write of a save in flight.
    mutable int m_turning = 0;
    // Changes made in them so far (a save runs willSave again until a turn changes nothing).
    quint64 m_turnChanges = 0;
    QHash<ManagedObject *, ChangeMadeInTurns> m_changesInTurns;
    // Ready once a save's write in flight on another thread ended; empty when none is.
    std::shared_future<void> m_writeEnds;
    // From the start of a save's write until its marks are set: the objects changed since, with the
    // values written of each (null: nothing of it was written).
    bool m_afterWrite = false;
    std::unordered_map<ManagedObject *, std::unique_ptr<PropertySlots>> m_changedAfterWrite;
    // A rollback or reset asked for meanwhile, run once the save's marks are set.
    std::function<void()> m_afterSave;
    // The save's willSave rounds begin again: a rollback or reset in their turns took their objects away.
    bool m_saveRestarts = false;
};
