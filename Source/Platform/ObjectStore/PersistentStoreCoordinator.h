// Connects contexts to the SQLite store of one model: opens or creates the store file, keeps its
// metadata, hands out object IDs and makes consistent copies. Shared by every context of a database
// (hold it by shared_ptr); safe to use from any thread: it serialises all access to SQLite.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/ObjectStore/ManagedObjectID.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/SaveRecords.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

class SqliteStore;
class StoreIntegrityCheck;

class PersistentStoreCoordinator
{
public:
    // Metadata keys the store keeps itself; higher layers may add keys of their own.
    static const QString kStoreUUIDKey; // "StoreUUID", string
    static const QString kModelVersionKey; // "ModelVersion", the version name that wrote the store
    static const QString kEntityVersionHashesKey; // "EntityVersionHashes", entity name -> hash

    explicit PersistentStoreCoordinator(ManagedObjectModelPtr model);
    ~PersistentStoreCoordinator();
    PersistentStoreCoordinator(const PersistentStoreCoordinator &) = delete;
    PersistentStoreCoordinator &operator=(const PersistentStoreCoordinator &) = delete;

    const ManagedObjectModel &model() const { return *m_model; }
    const ManagedObjectModelPtr &sharedModel() const { return m_model; }

    // Opens the store at `path` (rollback journal, journal_mode=DELETE), creating it with this model's
    // schema when the file does not exist. A store written by a model with another stored shape is not
    // opened (ObjectStoreError::IncompatibleVersion). One store per coordinator. A file not closed cleanly is
    // checked before it opens, or with `checkLater` (a window, which shows meanwhile) by startIntegrityCheck.
    bool addPersistentStore(const QString &path, Error *error = nullptr, bool checkLater = false);
    // Closes the store; contexts can no longer read or save.
    void removePersistentStore();
    bool hasStore() const;
    QString storePath() const;
    QString storeIdentifier() const;

    // The metadata of the open store; setting it merges the given keys into it and writes them at once
    // (the store's own keys cannot be changed this way; an invalid value removes its key).
    QVariantMap metadata() const;
    [[nodiscard]] bool setMetadata(const QVariantMap &values, Error *error = nullptr);
    // Merges `values` as setMetadata does, but written by the store's next write or the mark of its clean
    // close: for a key that only spares later work, whose own write would wait for the check of a file not
    // known sound yet (the window's open).
    void setMetadataWithNextWrite(const QVariantMap &values);
    // The records saves appended beside their objects (SaveRecords.h) after `afterID`, by id; false and
    // *error when the store cannot be read. With `maxBytes` above 0, only the first records whose data
    // reach that many bytes (at least one), so a reader can take many records a part at a time.
    bool saveRecords(std::vector<SaveRecord> *records, Error *error = nullptr, qint64 afterID = 0,
                     qint64 maxBytes = 0) const;
    // In one transaction: removes the save records up to and including `removeThroughID` (none for 0),
    // appends `append` (under new ids, their own are ignored) and merges `metadata` as setMetadata does.
    [[nodiscard]] bool updateSaveRecords(qint64 removeThroughID, const std::vector<SaveRecord> &append,
                                         const QVariantMap &metadata, Error *error = nullptr);
    // The key the next object saved gets at the earliest: every key handed out so far is below it. 0 and
    // *error when the store cannot be read.
    qint64 nextObjectKey(Error *error = nullptr) const;
    // The IDs of the stored objects of every entity whose keys are `firstKey` or above, by key: the
    // objects saved since nextObjectKey() answered `firstKey`. False and *error when the store cannot be
    // read.
    bool objectIDsFromKey(qint64 firstKey, std::vector<ManagedObjectID> *ids, Error *error = nullptr) const;
    // Whether each save reaches the disk before it returns (the default). A store being written from scratch
    // that nobody uses until it is finished (a migration's new store) may turn it off and on again at the
    // end: the next save then brings everything written before it to the disk.
    bool setSynchronousWrites(bool synchronous, Error *error = nullptr);
    // Whether the store's file lock is kept from its first use until the store closes, for a store this
    // coordinator works through alone (a migration's stores): other processes can then not write it.
    bool setExclusiveLocking(bool exclusive, Error *error = nullptr);
    // For a long write that fills tables from empty (an import): the indexes of every table that holds
    // no row are dropped now, and made again from the rows, once, by makeMissingIndexes (about half the
    // cost of keeping them row by row). Queries answer the same meanwhile, only slower; a store closed
    // before (a crash) makes them when it opens again.
    bool deferIndexesOfEmptyTables(Error *error = nullptr);
    // Makes the indexes the store lacks, in steps of one transaction that each end once they took
    // `step` (at least one index each: cheap ones together, one of a large table alone). `progress` hears
    // (0, indexes missing) before the first step and (indexes made, indexes missing) after each, outside
    // the store's lock, so a long build lets the caller show how far it is and redraw; it is not called
    // when nothing is missing. With `entityNames`, only the indexes of these entities' tables: those a
    // long write reads by before its end (an import's documents' payments).
    static constexpr std::chrono::milliseconds kIndexStep { 250 };
    bool makeMissingIndexes(const std::function<void(qsizetype made, qsizetype count)> &progress = {},
                            Error *error = nullptr, std::chrono::milliseconds step = kIndexStep,
                            const QStringList &entityNames = {});
    // The metadata of a store file without opening it for writing; empty and *error for a file that is
    // missing or not a store. A hot journal left by a crash is rolled back first.
    static QVariantMap metadataForPersistentStore(const QString &path, Error *error = nullptr);

    // Whether the store's file is one a full integrity check found sound, unchanged since (the mark of its
    // last clean close names the check, and nothing has touched the file after it): no check is needed.
    bool wasCheckedWhole() const;
    // A full integrity check found the file sound, its change counter `counter` throughout
    // (StoreIntegrityCheck::Verdict::fileCounter); a clean close with no write after it names the check.
    void noteCheckedWhole(quint32 counter);
    // Starts the quick check of a store file closed cleanly, which its open left for later: once the window
    // shows its first list and is idle (SqliteStore::startIntegrityCheck).
    void startIntegrityCheck(std::function<void()> done = {});
    // That check while the store has not taken in its verdict (started now where it was not): a saver on
    // the window's thread waits for it off that thread before it saves, so that the save waits for no check
    // while it holds the window. Empty where no check is to be waited for.
    std::shared_ptr<StoreIntegrityCheck> pendingIntegrityCheck();
    // Whether the store's file was not closed cleanly and its check left for startIntegrityCheck.
    bool checksUncleanFile() const;

    // A consistent copy of the open store at `path` (replaced when it exists), made with SQLite's backup
    // API while contexts may keep working.
    [[nodiscard]] bool copyStore(const QString &path, Error *error = nullptr);

    // The ID a URI names, or a null ID for a URI of another scheme, store or model.
    ManagedObjectID managedObjectIDForURIRepresentation(const QString &uri) const;

    // A coordinator of its own over the open store's file, for reads on another thread: a SQLite
    // connection of its own, read-only, so that its contexts' reads neither wait for this coordinator's
    // lock nor hold it. Each statement reads the file as the last commit left it. A save of this
    // coordinator that finds the file held by one of its statements interrupts that statement (its fetch,
    // count or aggregate fails), so that a save never waits for a long read; readMark() tells such a read.
    std::shared_ptr<PersistentStoreCoordinator> makeReadCoordinator(Error *error = nullptr) const;
    // A read coordinator as makeReadCoordinator makes it, but the one last given back where one is kept:
    // a connection's first read of a large file costs two to three times a later one (its map of the file
    // and SQLite's pages start empty), so reads on other threads take turns on a few kept connections.
    std::shared_ptr<PersistentStoreCoordinator> takeReadCoordinator(Error *error = nullptr);
    // Keeps `reader` (one of this coordinator's read coordinators, its read done) for the next
    // takeReadCoordinator, while the store is open and fewer than kKeptReaders are kept.
    void giveBackReadCoordinator(std::shared_ptr<PersistentStoreCoordinator> reader);
    static constexpr std::size_t kKeptReaders = 4;
    // Of a read coordinator: moves whenever another connection commits to the file or is about to (its
    // statements interrupted). A read that began and ended at the same mark saw one state of the file,
    // whole; another is read again.
    std::pair<qint64, qint64> readMark() const;

    // A read the window waits for (a list's new filter or order, read on another thread): while one is
    // held, long work writing in the background page by page (the kept figures' repair) waits before its
    // next page, whose commit would interrupt the read and whose merge would make its answer stale. Held
    // until the last copy of the hold goes.
    std::shared_ptr<void> holdBackgroundWrites();
    // Waits until no read holds background writes, `longest` at most; false when one still did then.
    bool waitWhileBackgroundWritesAreHeld(std::chrono::milliseconds longest) const;

private:
    struct WriteHolds;

    friend class ManagedObjectContext;
    friend class QueryExecutor;
    // Contexts reach the store only while holding the lock.
    std::unique_lock<std::recursive_mutex> lock() const { return std::unique_lock(m_mutex); }
    SqliteStore *store() const { return m_store.get(); }
    // `metadata` with `values` merged in as setMetadata merges them.
    static QVariantMap mergedMetadata(QVariantMap metadata, const QVariantMap &values);
    // How many saves of contexts this coordinator has committed; read and counted under the lock.
    qint64 savesCommitted() const { return m_savesCommitted; }
    qint64 countSave() { return ++m_savesCommitted; }

    ManagedObjectModelPtr m_model;
    qint64 m_savesCommitted = 0;
    mutable std::recursive_mutex m_mutex;
    std::unique_ptr<SqliteStore> m_store;
    // The store's identifier, apart from the store's lock: new objects name it while a write holds that.
    void noteStoreIdentifier();
    mutable std::mutex m_identifierMutex;
    QString m_storeIdentifier;
    std::shared_ptr<WriteHolds> m_writeHolds; // shared with the holds, which may outlive this coordinator
    // Read coordinators given back, the last one last; closed before the store (declared after it).
    std::vector<std::shared_ptr<PersistentStoreCoordinator>> m_keptReaders;
};
