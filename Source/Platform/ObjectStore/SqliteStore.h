// The SQLite file behind a coordinator: schema, rows in and out, metadata, transactions and backups.
// Internal to the object store (contexts reach it through their coordinator, which serialises every call);
// the table layout is described in README.md.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/ObjectStore/KeptSums.h"
#include "Platform/ObjectStore/ManagedObjectID.h"
#include "Platform/ObjectStore/ManagedObjectModel.h"
#include "Platform/ObjectStore/PropertySlots.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;
class ManagedObject;
class StoreIntegrityCheck;

// A to-one value as a row holds it: the destination's concrete entity and key. Small enough to live inside
// a QVariant, so reading a foreign key allocates nothing; the context makes the object (and its ID) only
// for a destination it has not registered yet.
struct StoredKey
{
    const EntityDescription *entity = nullptr;
    qint64 key = 0;
};
Q_DECLARE_METATYPE(StoredKey)

// One row as read: a value per property slot of its entity (per property asked, when read in part:
// fetchRowValues). To-one slots hold the destination's StoredKey (QVariant::fromValue) or null; to-many
// and transient slots are null.
struct StoredRow
{
    const EntityDescription *entity = nullptr;
    qint64 key = 0;
    PropertySlots values;
};

class SqliteStore
{
public:
    using RowVisitor = std::function<void(StoredRow &)>;

    // Opens the store at `path`, or creates it with the schema of `model` when no file is there. An
    // existing file that is empty, damaged or no store is refused, never replaced. SQLite's quick_check
    // runs before the open returns unless the file is the one this class closed cleanly last (unchanged
    // since), or `checkLater` (for a window, which shows meanwhile): then it runs once started
    // (startIntegrityCheck), and the first write waits for it (README.md).
    static std::unique_ptr<SqliteStore> open(const QString &path, const ManagedObjectModel &model, Error *error,
                                             bool checkLater = false);
    // A read-only connection of its own to the file of `writer` (open), for reads on another thread. While
    // one of its statements reads, a commit of `writer` that waits for the file interrupts it.
    static std::unique_ptr<SqliteStore> openForReading(const SqliteStore &writer, Error *error);
    static QVariantMap readMetadata(const QString &path, Error *error);
    ~SqliteStore();

    // The file change counter of SQLite's header of `db`'s main file, which every commit of a
    // rollback-journal file moves, whoever writes; nothing when it cannot be read.
    static std::optional<quint32> fileChangeCounter(sqlite3 *db);
    // Whether the file is one a full integrity check found sound, unchanged since: this class closed it
    // cleanly with nothing written after the check, and the file is where, what and as large as the mark
    // of that close names it, with the same change counter and modification time.
    bool wasCheckedWhole() const { return m_checkedWhole; }
    // A full check found the file sound as it was at `counter` (its change counter throughout the check).
    // The file as it is now needs no quick check then; a clean close with no write since names the check.
    void noteCheckedWhole(quint32 counter);
    // Starts the quick check of a file closed cleanly on a thread of its own; `done` (may be empty) is
    // called on that thread once its verdict is there, or at once where the file needs no check or a check
    // was started before. The first write waits for its verdict.
    void startIntegrityCheck(std::function<void()> done = {});
    // That check while its verdict is not taken in yet (started now where it was not): a writer that waits
    // for it first, where it likes (the window off its thread), then waits for no check in its write.
    // Empty where the soundness of the file is known.
    std::shared_ptr<StoreIntegrityCheck> pendingIntegrityCheck();
    // Whether the file was not closed cleanly by this class (a crash, another program's write) and its check
    // was left for later (open's `checkLater`): the check that startIntegrityCheck starts.
    bool checksUncleanFile() const { return m_checksUncleanFile; }
    // Whether the unversioned kept values may be stale (KeptValuesStamp: another program wrote) and are not
    // made null yet: until then every connection of the file reads them as null (not known), and queries
    // leave them to memory. They are made null once the file is known sound: on the check's thread after
    // its verdict (startIntegrityCheck), at once where the open checked, or by the first write.
    bool keptValuesBehind() const;

    const QString &path() const { return m_path; }
    const QString &identifier() const { return m_identifier; }
    ManagedObjectID objectID(const EntityDescription *entity, qint64 key) const;

    QVariantMap metadata() const { return m_metadata; }
    // FULL (the default): every commit reaches the disk before it returns. OFF: commits are left to the
    // operating system, for a file nobody relies on until it is finished (a migration's new store).
    bool setSynchronous(bool full, Error *error);
    // Exclusive: the file's lock, once taken, is kept until the store closes, so statements need not lock
    // and look for a crashed writer's journal one by one (a store one connection works through alone).
    bool setExclusiveLocking(bool exclusive, Error *error);
    [[nodiscard]] bool writeMetadata(const QVariantMap &metadata, Error *error);
    // The metadata as `metadata` from now on, written by the next commit or the mark of a clean close rather
    // than by a write of its own (which waits for the check of a file not known sound yet).
    void keepMetadataForNextWrite(const QVariantMap &metadata);

    // Queries written against the schema (README.md), for the query planner. ?N is bound to
    // parameters[N-1] (strings, integers, booleans, doubles, byte arrays, null). `visit` reads each result
    // row from the statement and answers whether to go on.
    using QueryVisitor = std::function<bool(sqlite3_stmt *)>;
    bool query(const QString &sql, const QVariantList &parameters, const QueryVisitor &visit, Error *error);
    // Whether SQLite takes such a query at all: false where it refuses the text whatever the rows (too deep
    // for its parser, too many terms), so the planner leaves that part to memory. A verdict is kept: the
    // text is tried once, and a refusal is logged once.
    bool prepares(const QString &sql);
    // A statement that writes, as query() binds it; its error says the store could not be written.
    bool write(const QString &sql, const QVariantList &parameters, Error *error);
    bool inTransaction() const;
    // The file change counter of SQLite's header, which every commit of a rollback-journal file moves,
    // whoever writes; nothing when it cannot be read. Consistent with the rows only under a lock (inside a
    // transaction).
    std::optional<quint32> fileChangeCounter() const;
    // The counter when the open transaction began, and what it will be once it commits: one more, as
    // SQLite moves it once a commit; nothing under exclusive locking, which moves it once a lock.
    std::optional<quint32> counterAtBegin() const { return m_counterAtBegin; }
    std::optional<quint32> counterAfterCommit() const;
    // The columns of unversioned kept values (AttributeDescription::unversioned), by table.
    QHash<QString, QStringList> unversionedColumns() const;
    // The columns of a row of `concrete` under a table alias, as readRow reads them: "t0.\"_pk\", ...".
    QString rowColumns(const EntityDescription &concrete, const QString &alias) const;
    // The row of `concrete` whose rowColumns start at result column `first`. Its values take the slots
    // the row holds when they are as many, else slots from `batch` (of their own when null).
    void readRow(const EntityDescription &concrete, sqlite3_stmt *statement, int first, StoredRow *row,
                 PropertySlots::Batch *batch) const;
    // A result column read as a value of the attribute type (null for SQL NULL).
    static QVariant columnValue(sqlite3_stmt *statement, int column, AttributeType type);
    // At most `limit` rows of one concrete entity whose keys follow `afterKey`, by primary key: a large
    // table read page by page.
    bool fetchPage(const EntityDescription &concrete, qint64 afterKey, int limit, const RowVisitor &visit,
                   Error *error);
    // The number of rows of one concrete entity; -1 and *error when it cannot be read.
    qint64 countRows(const EntityDescription &concrete, Error *error);
    enum class RowLookup { Found, NotFound, Failed };
    // The row of one object: NotFound when the store holds none, Failed (and *error) when it cannot be read.
    RowLookup fetchRow(const ManagedObjectID &objectID, StoredRow *row, Error *error);
    // The rows a to-many relationship of the object with `ownerKey` holds in the store.
    bool fetchRelated(const RelationshipDescription &toMany, qint64 ownerKey, const RowVisitor &visit, Error *error);

    // Batched reading, a few queries for many objects. Keys are bound this many to a query.
    static constexpr std::size_t kKeysPerQuery = 256;
    // The rows of one concrete entity with these keys, in no particular order; keys without a row are
    // left out.
    bool fetchRows(const EntityDescription &concrete, const std::vector<qint64> &keys, const RowVisitor &visit,
                   Error *error);
    // The same, each row holding only the values of the properties at these indexes (ascending, each
    // once): a slot per property asked, in that order, null for one its table does not store (a to-many,
    // a transient). A list reading 8 of 45 properties makes 8 slots a row, not 45.
    bool fetchRowValues(const EntityDescription &concrete, const std::vector<qint64> &keys,
                        const std::vector<int> &properties, const RowVisitor &visit, Error *error);
    // The rows a one-to-many relationship holds for each of these owners, by primary key within each
    // owner; each row's to-one slot of the inverse names its owner.
    bool fetchRelatedOfOwners(const RelationshipDescription &toMany, const std::vector<qint64> &ownerKeys,
                              const RowVisitor &visit, Error *error);

    // Writing: all inside one transaction. The first write of a session waits for the integrity check
    // and fails with ObjectStoreError::Damaged on a damaged file.
    bool begin(Error *error);
    [[nodiscard]] bool commit(Error *error);
    void rollback();
    // Reserves `count` primary keys (unique across all tables); the first of them, or 0 on failure.
    qint64 allocateKeys(qint64 count, Error *error);
    // The next key to hand out: past the stored sequence and the keys reserved ahead; 0 and *error when it
    // cannot be read.
    qint64 nextKey(Error *error);
    // Keys handed out ahead of the transaction that stores them (a write run later, on another thread):
    // the first of `count`, or 0 and *error. No other save is given them again; the transaction that
    // writes their rows keeps the sequence past them (keepKeysBelow).
    qint64 reserveKeys(qint64 count, Error *error);
    bool keepKeysBelow(qint64 end, Error *error);
    // A row's values as they are bound, taken from an object on its context's thread so that the row can be
    // written on another: attributes as they are, to-ones as the keys and entity names stored for them.
    struct RowImage
    {
        const EntityDescription *entity = nullptr;
        qint64 key = 0;
        std::vector<int> columns; // of the entity's table that an update writes; an insert writes every one
        PropertySlots values; // one per column written, in their order
    };
    // The row an insert of the object writes, or an update of the properties at these indexes; an entity
    // the store does not hold gives an image without values, which writes nothing. The values come from
    // `batch` where given: a save's rows, made together and let go together, in a few blocks.
    RowImage insertImage(const ManagedObject &object, PropertySlots::Batch *batch = nullptr) const;
    RowImage updateImage(const ManagedObject &object, const std::vector<int> &indexes,
                         PropertySlots::Batch *batch = nullptr) const;
    bool insert(const RowImage &row, Error *error);
    bool update(const RowImage &row, Error *error);
    bool insert(const ManagedObject &object, Error *error) { return insert(insertImage(object), error); }
    bool update(const ManagedObject &object, const std::vector<int> &indexes, Error *error)
    {
        return update(updateImage(object, indexes), error);
    }
    bool remove(const ManagedObjectID &objectID, Error *error);
    // Makes the kept attributes of every row of the entity's tables null, or of the one row `key`.
    bool clearKeptValues(const EntityDescription &entity, std::optional<qint64> key, Error *error);
    // Many-to-many membership, written from either side.
    bool link(const RelationshipDescription &relationship, const ManagedObjectID &source,
              const ManagedObjectID &destination, bool linked, Error *error);

    // A consistent copy of the store at `path`, made a step of pages at a time; `betweenSteps` (may be
    // empty) runs after each step and answers whether to go on (false: the copy fails). The connection may
    // read and write in it: a write of its own is copied as well. Another connection's write starts the
    // copy over; after a few such restarts the rest is copied in one step.
    bool backup(const QString &path, Error *error, const std::function<bool()> &betweenSteps = {});

    // Indexes put off for a long write that fills tables from empty (an import): writing 2 million rows
    // and then building an index from them costs about half of keeping the index row by row. Queries
    // answer the same without them, only slower; a store opened without them makes them then.
    // Drops, in one transaction, every index of the tables that hold no row; their names in *dropped.
    bool dropIndexesOfEmptyTables(QStringList *dropped, Error *error);
    // The indexes of the schema the store lacks, by name, in the schema's order; with `entityNames`, only
    // those of these entities' tables.
    QStringList missingIndexes(const QStringList &entityNames = {}) const;
    // Makes the first of `names` (indexes of the schema) in one transaction, as many as fit in `step`
    // (at least one): a step is a few cheap indexes or one of a large table, whatever the tables hold.
    // How many it made, or nothing and *error.
    std::optional<qsizetype> createIndexes(const QStringList &names, std::chrono::milliseconds step, Error *error);

    // The sums kept for this file (KeptSums.h), and where the file stands for them now.
    KeptSums &keptSums() { return m_keptSums; }
    KeptSums::Mark changeMark();
    // The mark when the open transaction began, before this store's own bookkeeping in it (the stamp of the
    // kept values) changed a row: what a save compares the kept sums with.
    KeptSums::Mark markAtBegin() const { return m_markAtBegin; }
    // Of a connection made by openForReading: PRAGMA data_version, and how often the writer interrupted its
    // readers. Equal before and after a read: it saw one state of the file.
    std::pair<qint64, qint64> readMark();

private:
    struct Column;
    struct Table;
    struct JoinTable;
    class Statement;
    // The read connections of a writer, which its commits interrupt when they wait for the file.
    struct Readers;

    // An index of the schema: its name, its table and the statement that makes it.
    struct Index
    {
        QString name;
        QString table;
        QString create;
    };

    SqliteStore() = default;
    bool createSchema(Error *error);
    // SQLite's busy handler of a writable connection: it interrupts the readers, then waits in short steps.
    static int waitForFile(void *store, int attempt);
    // A connection to an existing file with the store's settings, before anything is read; read-only when
    // not `writable`, for a connection of openForReading.
    static std::unique_ptr<SqliteStore> connect(const QString &path, const ManagedObjectModel &model, Error *error,
                                                bool writable = true);
    // Makes a new store file at `path`: built under a temporary name beside it and linked into place
    // once its schema is committed. A file already there (made meanwhile) is left as it is.
    static bool createFile(const QString &path, const ManagedObjectModel &model, Error *error);
    // The indexes of the schema; `redundant` gets the names of single-column indexes a compound index
    // makes needless.
    std::vector<Index> indexes(QStringList *redundant = nullptr) const;
    void createMissingIndexes();
    QSet<QString> existingIndexNames() const;
    // Adds the columns of unversioned attributes (AttributeDescription::unversioned) a store made before
    // them lacks, all null. False when it cannot (a file that cannot be written to): every row read names them.
    bool createMissingColumns(Error *error);
    std::optional<bool> holdsRows(const QString &table, Error *error);
    bool loadMetadata(Error *error);
    // Whether the file is a whole number of pages, as many as its header says; Damaged when not.
    bool checkWholePages(Error *error);
    // SQLite's quick_check over the whole file; ObjectStoreError::Damaged with its first finding, another
    // error (the soundness still unknown) when the file was held too long to be read.
    bool checkIntegrity(Error *error);
    // Whether the integrity check found the file sound, waiting for or running it when not yet known; the
    // kept values behind are made null then.
    bool ensureSound(Error *error);
    // Makes the unversioned kept values null where they are behind, on this connection (sound file only).
    bool repairKeptValues(Error *error);
    // The check that startIntegrityCheck and pendingIntegrityCheck start: its verdict comes once the kept
    // values behind are made null on a connection of its own.
    std::shared_ptr<StoreIntegrityCheck> makeBackgroundCheck(std::function<void()> done) const;
    bool damaged(const QString &finding, Error *error) const;
    // The mark of a clean close for the file as it is now (place, identity, size after the
    // transaction being written).
    QVariantMap cleanCloseMark() const;
    bool isMarkedClean(const QVariant &mark) const;
    // Whether the check the mark names (counter and modification time after that close) is of the file
    // as it is.
    bool isCheckedWhole(const QVariant &check) const;
    void markCleanClose();
    void describeTables();
    bool exec(const char *sql, Error *error);
    sqlite3_stmt *prepare(const QString &sql, Error *error);
    bool fail(Error *error, const QString &what) const;
    const Table *table(const EntityDescription *entity) const;
    const JoinTable *joinTable(const RelationshipDescription &relationship, bool *reversed) const;
    void readRow(const Table &table, sqlite3_stmt *statement, int first, StoredRow *row,
                 PropertySlots::Batch *batch) const;
    // Runs `select` + " WHERE <column> IN (?, …)" for the keys, kKeysPerQuery at a time, visiting each row.
    // Keys of the rows themselves (column _pk, no order) are read as a range of the table where few other
    // rows lie between them.
    bool fetchWhereIn(const Table &table, const QString &column, const std::vector<qint64> &keys,
                      const QString &orderBy, const RowVisitor &visit, Error *error);
    // The values of the table's columns at `columns`, or of every column where it is null.
    PropertySlots rowValues(const ManagedObject &object, const Table &table, const std::vector<int> *columns,
                            PropertySlots::Batch *batch) const;
    bool bindValue(Statement &statement, int position, const Column &column, const QVariant &value,
                   const EntityDescription &entity, Error *error) const;

    sqlite3 *m_db = nullptr;
    // A writable connection's read connections, or those a read connection belongs to.
    std::shared_ptr<Readers> m_readers;
    std::chrono::steady_clock::time_point m_waitingSince;
    const ManagedObjectModel *m_model = nullptr;
    QString m_path;
    QString m_identifier;
    QVariantMap m_metadata;
    std::optional<QVariantMap> m_uncommittedMetadata; // written inside the open transaction
    bool m_metadataUnwritten = false; // keepMetadataForNextWrite
    // The integrity check: running on its own thread, or its finding once known.
    std::shared_ptr<StoreIntegrityCheck> m_backgroundCheck; // shared with a writer waiting for it
    enum class Soundness { Unknown, Sound, Damaged } m_soundness = Soundness::Unknown;
    QString m_damage;
    // The file still carries the mark of its last clean close; the first write removes it.
    bool m_markedClean = false;
    bool m_checkedWhole = false; // wasCheckedWhole()
    bool m_checksUncleanFile = false; // checksUncleanFile()
    bool m_repairingKeptValues = false; // repairKeptValues() is under way (its own begin comes back)
    std::optional<quint32> m_checkedWholeAt; // noteCheckedWhole() of this session
    QHash<const EntityDescription *, std::shared_ptr<Table>> m_tables;
    QHash<const RelationshipDescription *, std::shared_ptr<JoinTable>> m_joinTables;
    QHash<QString, sqlite3_stmt *> m_statements;
    // Statements of planned queries, kept apart and bounded: their text varies with the request.
    QHash<QString, sqlite3_stmt *> m_queries;
    QHash<QString, bool> m_prepareVerdicts; // prepares(), bounded as m_queries
    KeptSums m_keptSums;
    qint64 m_unreadableMarks = 0;
    std::optional<quint32> m_counterAtBegin;
    KeptSums::Mark m_markAtBegin;
    bool m_exclusiveLocking = false;
    // The file keeps the stamp of its unversioned kept values (KeptValuesStamp.h): each transaction carries it.
    bool m_stampsKeptValues = false;
    qint64 m_keysReserved = 0; // the end of the keys reserveKeys handed out
};
