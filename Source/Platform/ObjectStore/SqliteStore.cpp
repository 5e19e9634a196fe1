#include "Platform/ObjectStore/SqliteStore.h"

#include "Platform/Archive/PropertyList.h"
#include "Platform/Core/Assert.h"
#include "Platform/Foundation/Decimal.h"
#include "Platform/ObjectStore/KeptSumsFile.h"
#include "Platform/ObjectStore/KeptValuesStamp.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ObjectStoreError.h"
#include "Platform/ObjectStore/SqlFunctions.h"
#include "Platform/ObjectStore/SqlNames.h"
#include "Platform/ObjectStore/SteppedBackup.h"
#include "Platform/ObjectStore/StoreIntegrityCheck.h"
#include "Platform/Sqlite/SqliteLibrary.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QUuid>
#include <QVarLengthArray>

#include <QLoggingCategory>

#include <sqlite3.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <utility>
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <mutex>
#include <span>
#include <thread>

// Table layout (see README.md):
//   ambrel_metadata  (id = 1, plist BLOB)      the metadata dictionary as one binary property list
//   ambrel_sequence  (next INTEGER)            the next primary key; keys are unique across all tables
//   "<Entity>"       ("_pk" INTEGER PRIMARY KEY, one column per stored attribute, one per to-one
//                     relationship holding the destination's key, plus "<name>_entity" with the
//                     destination's entity name when the destination has more than one concrete entity)
//   "J_<Entity>_<relationship>"  (a_pk, a_entity, b_pk, b_entity) for each many-to-many pair, named after
//                     the side whose "Entity.relationship" sorts first; a is that side's object.

Q_DECLARE_LOGGING_CATEGORY(lcObjectStore)

namespace {

constexpr int kBusyTimeoutMs = 5000;
// The pages a backup copies in one step (4 MB of 4 KB pages): the connection is free between steps.
constexpr int kBackupPagesPerStep = 1024;
// Prepared statements of planned queries kept for reuse; beyond this many the cache starts afresh.
constexpr int kMaxCachedQueries = 256;
// Page cache in KiB: large enough that a save of 100,000 objects need not spill pages into the file
// before its commit.
constexpr int kCacheKiB = 32 * 1024;
// Reads map the file instead of copying each page into the connection's cache: a window opening over
// 100,000 clients reads much of the file on a connection just made, and copying it in page by page (a
// system call and an allocation each) made its first list take twice as long. A file up to this size is
// mapped whole (address space only); beyond it, pages are read as before.
constexpr qint64 kMappedBytes = qint64(1) << 30;
const char *const kMetadataTable = "ambrel_metadata";
// The metadata key of the mark a clean close leaves (README.md, "Store schema"); never shown to callers.
const QString kCleanCloseKey = QStringLiteral("ClosedCleanly");
// Inside the mark: the full check that found the file sound, by the change counter and the modification
// time the file has after that close.
const QString kCheckedWholeKey = QStringLiteral("CheckedWhole");
const QString kCounterKey = QStringLiteral("Counter");
const QString kModifiedKey = QStringLiteral("Modified");

qint64 nanoseconds(const timespec &time)
{
    return qint64(time.tv_sec) * 1000000000 + time.tv_nsec;
}

QString columnType(AttributeType type)
{
    switch (type) {
    case AttributeType::String:
    case AttributeType::Decimal:
        return QStringLiteral("TEXT");
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
    case AttributeType::Boolean:
    case AttributeType::Date:
        return QStringLiteral("INTEGER");
    case AttributeType::Double:
        return QStringLiteral("REAL");
    case AttributeType::Binary:
    case AttributeType::PropertyList:
        return QStringLiteral("BLOB");
    }
    return QStringLiteral("BLOB");
}

bool needsEntityColumn(const RelationshipDescription &relationship)
{
    return relationship.destination->concreteEntities().size() != 1;
}

QString text(sqlite3_stmt *statement, int column)
{
    const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return QString::fromUtf8(bytes, sqlite3_column_bytes(statement, column));
}

// A decimal's text is short ASCII ("-12.50"): read from the column's bytes without making a string, as
// every decimal of every row read would. Anything else is read as text.
Decimal decimal(sqlite3_stmt *statement, int column)
{
    const auto *bytes = sqlite3_column_text(statement, column);
    const int size = sqlite3_column_bytes(statement, column);
    constexpr int kShort = 64;
    if (size > kShort || std::any_of(bytes, bytes + size, [](unsigned char byte) { return byte >= 0x80; }))
        return Decimal::fromString(text(statement, column));
    std::array<char16_t, kShort> characters;
    std::copy(bytes, bytes + size, characters.begin());
    return Decimal::fromString(QStringView(characters.data(), size));
}

QByteArray blob(sqlite3_stmt *statement, int column)
{
    const auto *bytes = static_cast<const char *>(sqlite3_column_blob(statement, column));
    return QByteArray(bytes, sqlite3_column_bytes(statement, column));
}

// The value of a column that is not null. A row asks each column's type once, to skip its nulls; asking
// again here cost a tenth of reading the row.
QVariant presentColumnValue(sqlite3_stmt *statement, int column, AttributeType type)
{
    switch (type) {
    case AttributeType::String:
        return text(statement, column);
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
        return qint64(sqlite3_column_int64(statement, column));
    case AttributeType::Decimal:
        return QVariant::fromValue(decimal(statement, column));
    case AttributeType::Double:
        return sqlite3_column_double(statement, column);
    case AttributeType::Boolean:
        return sqlite3_column_int64(statement, column) != 0;
    case AttributeType::Date:
        return QDateTime::fromMSecsSinceEpoch(sqlite3_column_int64(statement, column), Qt::UTC);
    case AttributeType::Binary:
        return blob(statement, column);
    case AttributeType::PropertyList:
        return PropertyList::fromData(blob(statement, column));
    }
    return {};
}

} // namespace

struct SqliteStore::Column
{
    enum Kind { Attribute, ForeignKey, ForeignEntity };
    Kind kind = Attribute;
    int index = -1; // property slot
    QString name;
    const AttributeDescription *attribute = nullptr;
    const RelationshipDescription *relationship = nullptr;
};

struct SqliteStore::Table
{
    const EntityDescription *entity = nullptr;
    QString name;
    QByteArray entityName; // as the entity columns of to-one relationships store it, bound in place
    std::vector<Column> columns;
    QHash<int, std::vector<int>> columnsOfIndex; // property slot -> its columns
    QString select; // "SELECT _pk, ... FROM table"
    // A table read in part (fetchRowValues): a row has a slot per property read, each column's value
    // going to slotOfColumn[column]; else a slot per property of the entity, at the property's index.
    bool partial = false;
    std::vector<std::size_t> slotOfColumn;
    std::size_t partialSlots = 0;
    QString insert;
    // Prepared once: found by its text for every row, the statement cost a hash of a long text each.
    mutable sqlite3_stmt *insertStatement = nullptr;
};

struct SqliteStore::JoinTable
{
    QString name;
    const RelationshipDescription *relationship = nullptr; // side a
};

// A cached prepared statement, reset and cleared when the scope ends.
class SqliteStore::Statement
{
public:
    explicit Statement(sqlite3_stmt *statement)
        : m_statement(statement)
    { }
    ~Statement()
    {
        if (m_statement) {
            sqlite3_reset(m_statement);
            sqlite3_clear_bindings(m_statement);
        }
    }
    Statement(const Statement &) = delete;
    Statement &operator=(const Statement &) = delete;
    sqlite3_stmt *get() const { return m_statement; }
    explicit operator bool() const { return m_statement != nullptr; }

    // Binds text kept by the statement until it is reset: SQLite reads it in place instead of copying it
    // (a save of an import binds a dozen texts for each of two million rows).
    void bindText(int position, QByteArray utf8)
    {
        const QByteArray &kept = m_texts.emplace_back(std::move(utf8));
        sqlite3_bind_text(m_statement, position, kept.constData(), int(kept.size()), SQLITE_STATIC);
    }

private:
    sqlite3_stmt *m_statement;
    QVarLengthArray<QByteArray, 32> m_texts; // destroyed after the reset above
};

namespace {

// SQLite's PRAGMA data_version: it moves whenever another connection commits to the file. -1 when it cannot
// be read.
qint64 dataVersion(SqliteStore &store)
{
    qint64 version = -1;
    store.query(QStringLiteral("PRAGMA data_version"), {}, [&version](sqlite3_stmt *statement) {
        version = sqlite3_column_int64(statement, 0);
        return true;
    }, nullptr);
    return version;
}

} // namespace

struct SqliteStore::Readers
{
    std::mutex mutex;
    std::vector<sqlite3 *> connections;
    std::atomic<qint64> interruptions { 0 };
    std::atomic<bool> keptValuesBehind { false }; // SqliteStore::keptValuesBehind of every connection of the file

    void add(sqlite3 *db)
    {
        std::lock_guard lock(mutex);
        connections.push_back(db);
    }
    // Before the connection closes: sqlite3_interrupt must not reach a closed one.
    void remove(sqlite3 *db)
    {
        std::lock_guard lock(mutex);
        connections.erase(std::remove(connections.begin(), connections.end(), db), connections.end());
    }
    void interrupt()
    {
        std::lock_guard lock(mutex);
        if (connections.empty())
            return;
        ++interruptions;
        for (sqlite3 *db : connections)
            sqlite3_interrupt(db);
    }
};

int SqliteStore::waitForFile(void *context, int attempt)
{
    auto *store = static_cast<SqliteStore *>(context);
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0)
        store->m_waitingSince = now;
    else if (now - store->m_waitingSince >= std::chrono::milliseconds(kBusyTimeoutMs))
        return 0;
    // A read of ours gives way at once, and is read again once the write is done; with a rollback journal
    // a commit waits for every reader of the file, and one statement of a status filter over 100,000
    // documents reads for a second.
    store->m_readers->interrupt();
    StoreIntegrityCheck::giveWayToWriter(store->m_path);
    // An interrupted statement lets go of the file within a few steps of SQLite's machine; SQLite's own
    // handler first sleeps 1 ms, then longer and longer, which a write waiting for a reader mostly oversleeps.
    std::this_thread::sleep_for(std::chrono::microseconds(std::min(1000, 50 << std::min(attempt, 5))));
    return 1;
}

std::unique_ptr<SqliteStore> SqliteStore::connect(const QString &path, const ManagedObjectModel &model, Error *error,
                                                  bool writable)
{
    SqliteLibrary::requireSetUp();
    std::unique_ptr<SqliteStore> store(new SqliteStore);
    store->m_model = &model;
    store->m_path = path;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &store->m_db,
                        (writable ? SQLITE_OPEN_READWRITE : SQLITE_OPEN_READONLY) | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK) {
        store->fail(error, QStringLiteral("The store “%1” could not be opened").arg(path));
        return nullptr;
    }
    if (writable) {
        store->m_readers = std::make_shared<Readers>();
        sqlite3_busy_handler(store->m_db, &SqliteStore::waitForFile, store.get());
    } else {
        // A commit of the writer takes the file only for a moment; until then a statement waits.
        sqlite3_busy_timeout(store->m_db, kBusyTimeoutMs);
    }
    sqlite3_extended_result_codes(store->m_db, 1);
    if (!SqlFunctions::registerAll(store->m_db)) {
        store->fail(error, QStringLiteral("The store could not be opened"));
        return nullptr;
    }
    store->describeTables();
    const QByteArray cache = "PRAGMA cache_size=-" + QByteArray::number(kCacheKiB);
    const QByteArray mapped = "PRAGMA mmap_size=" + QByteArray::number(kMappedBytes);
    if (!store->exec(mapped.constData(), error))
        return nullptr;
    if (writable
        && (!store->exec("PRAGMA journal_mode=DELETE", error) || !store->exec("PRAGMA synchronous=FULL", error)
            || !store->exec(cache.constData(), error)))
        return nullptr;
    return store;
}

bool SqliteStore::createFile(const QString &path, const ManagedObjectModel &model, Error *error)
{
    const QFileInfo file(path);
    QTemporaryFile partial(file.absolutePath() + QStringLiteral("/.") + file.fileName() + QStringLiteral(".new-XXXXXX"));
    if (!partial.open())
        return Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::CannotOpen,
                          QStringLiteral("The store “%1” could not be made: %2").arg(path, partial.errorString()),
                          { { Error::kFilePathKey, path } });
    partial.close();
    {
        std::unique_ptr<SqliteStore> made = connect(partial.fileName(), model, error);
        if (!made)
            return false;
        made->m_soundness = Soundness::Sound;
        if (!made->createSchema(error))
            return false;
    }
    // link() never replaces: a store another process made meanwhile stays, and is opened.
    if (::link(QFile::encodeName(partial.fileName()).constData(), QFile::encodeName(path).constData()) != 0
        && errno != EEXIST)
        return Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::CannotOpen,
                          QStringLiteral("The store “%1” could not be made: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno))),
                          { { Error::kFilePathKey, path } });
    if (const int folder = ::open(QFile::encodeName(file.absolutePath()).constData(), O_RDONLY | O_DIRECTORY); folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return true;
}

std::unique_ptr<SqliteStore> SqliteStore::open(const QString &path, const ManagedObjectModel &model, Error *error,
                                               bool checkLater)
{
    // Only a missing file becomes a new store: an existing one, even empty, is a store that lost its
    // data, and opening it as new would hide that behind an empty database.
    const QFileInfo file(path);
    const bool existed = file.exists() || file.isSymLink();
    if (existed && file.isFile() && file.size() == 0) {
        Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::CannotOpen,
                   QStringLiteral("The store “%1” is empty: its data is lost.").arg(path),
                   { { Error::kFilePathKey, path } });
        return nullptr;
    }
    // A new store is whole or not there: a process killed while making it leaves no half-made file
    // that would keep the database from ever opening.
    if (!existed && !createFile(path, model, error))
        return nullptr;
    std::unique_ptr<SqliteStore> store = connect(path, model, error);
    if (!store || !store->loadMetadata(error) || !store->checkWholePages(error))
        return nullptr;
    // A file this class closed cleanly and nobody changed since needs no check before it is read;
    // any other (a crash after a write, a copy, a file from elsewhere) is checked now, or for a window once
    // it shows (it reads the whole file: most of a second for 100,000 documents).
    const QVariantMap mark = store->m_metadata.take(kCleanCloseKey).toMap();
    store->m_markedClean = store->isMarkedClean(mark);
    // A file a full check found sound, untouched since, needs no check at all; the full one asks the most.
    store->m_checkedWhole = store->m_markedClean && store->isCheckedWhole(mark.value(kCheckedWholeKey));
    // A file checked later is checked once the window is idle (startIntegrityCheck), or by its first write.
    // A file made a moment ago needs no check either.
    store->m_checksUncleanFile = !store->m_markedClean && checkLater && existed;
    if (store->m_checkedWhole || !existed)
        store->m_soundness = Soundness::Sound;
    else if (!store->m_markedClean && !checkLater && !store->checkIntegrity(error))
        return nullptr;
    if (!model.isCompatibleWithStoreMetadata(store->m_metadata)) {
        Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::IncompatibleVersion,
                   QStringLiteral("The store was written by the data model \"%1\", not \"%2\"; it must be migrated "
                                  "before it can be opened.")
                       .arg(store->m_metadata.value(QStringLiteral("ModelVersion")).toString(), model.versionName()),
                   { { Error::kFilePathKey, path } });
        return nullptr;
    }
    store->m_identifier = store->m_metadata.value(QStringLiteral("StoreUUID")).toString();
    bool behind = false;
    if (!store->createMissingColumns(error) || !KeptValuesStamp::isBehind(*store, &behind, error))
        return nullptr;
    // Nothing is written into a file before it is known sound: until then its kept values read as not known.
    store->m_readers->keptValuesBehind = behind;
    if (store->m_soundness == Soundness::Sound && !store->repairKeptValues(error))
        return nullptr;
    store->m_stampsKeptValues = !store->unversionedColumns().isEmpty();
    store->createMissingIndexes();
    return store;
}

std::unique_ptr<SqliteStore> SqliteStore::openForReading(const SqliteStore &writer, Error *error)
{
    std::unique_ptr<SqliteStore> store = connect(writer.m_path, *writer.m_model, error, false);
    if (!store)
        return nullptr;
    // The writer opened the file: checked it, brought its schema and kept values up to date, and it leaves
    // the mark of a clean close. This connection writes nothing.
    store->m_identifier = writer.m_identifier;
    store->m_metadata = writer.m_metadata;
    store->m_soundness = Soundness::Sound;
    store->m_markedClean = true;
    store->m_readers = writer.m_readers;
    store->m_readers->add(store->m_db);
    return store;
}

std::pair<qint64, qint64> SqliteStore::readMark()
{
    const qint64 interruptions = m_readers ? m_readers->interruptions.load() : 0;
    const qint64 version = dataVersion(*this);
    // Unreadable: a mark equal to none before.
    if (version < 0)
        return { -1, --m_unreadableMarks };
    return { version, interruptions };
}

bool SqliteStore::damaged(const QString &finding, Error *error) const
{
    return Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::Damaged,
                      QStringLiteral("The store “%1” is damaged: %2.").arg(m_path, finding),
                      { { Error::kFilePathKey, m_path } });
}

bool SqliteStore::checkWholePages(Error *error)
{
    // SQLite reads a missing tail as empty pages and ignores bytes past the last page, and neither
    // check looks at the file's length.
    sqlite3_stmt *statement = nullptr;
    qint64 pageSize = 0;
    qint64 pageCount = 0;
    if (sqlite3_prepare_v2(m_db, "SELECT page_size, page_count FROM pragma_page_size, pragma_page_count", -1,
                           &statement, nullptr)
            == SQLITE_OK
        && sqlite3_step(statement) == SQLITE_ROW) {
        pageSize = sqlite3_column_int64(statement, 0);
        pageCount = sqlite3_column_int64(statement, 1);
    }
    sqlite3_finalize(statement);
    if (pageSize <= 0)
        return fail(error, QStringLiteral("The store “%1” could not be read").arg(m_path));
    const qint64 size = QFileInfo(m_path).size();
    if (size % pageSize == 0 && size >= pageCount * pageSize)
        return true;
    m_soundness = Soundness::Damaged;
    m_damage = QStringLiteral("the file holds %1 bytes, not %2 whole pages of %3 bytes")
                   .arg(size)
                   .arg(pageCount)
                   .arg(pageSize);
    return damaged(m_damage, error);
}

bool SqliteStore::checkIntegrity(Error *error)
{
    bool failed = false;
    const QString finding = StoreIntegrityCheck::findingOf(m_db, &failed);
    // A file another process holds past the busy timeout is not damaged: nothing is known, and the next
    // write checks again.
    if (failed)
        return fail(error, QStringLiteral("The store “%1” could not be checked").arg(m_path));
    m_soundness = finding.isEmpty() ? Soundness::Sound : Soundness::Damaged;
    m_damage = finding;
    return finding.isEmpty() || damaged(finding, error);
}

void SqliteStore::startIntegrityCheck(std::function<void()> done)
{
    if (m_soundness != Soundness::Unknown || m_backgroundCheck) {
        if (done)
            done();
        return;
    }
    m_backgroundCheck = makeBackgroundCheck(std::move(done));
}

std::shared_ptr<StoreIntegrityCheck> SqliteStore::pendingIntegrityCheck()
{
    if (m_soundness != Soundness::Unknown)
        return nullptr;
    if (!m_backgroundCheck)
        m_backgroundCheck = makeBackgroundCheck({});
    return m_backgroundCheck;
}

bool SqliteStore::keptValuesBehind() const
{
    return m_readers && m_readers->keptValuesBehind;
}

std::shared_ptr<StoreIntegrityCheck> SqliteStore::makeBackgroundCheck(std::function<void()> done) const
{
    StoreIntegrityCheck::WhenSound repair;
    if (keptValuesBehind()) {
        // A connection of its own: the window's keeps reading meanwhile (the values still read as not known),
        // and its first write waits for the verdict, so for this.
        repair = [path = m_path, model = m_model, readers = m_readers](const std::function<bool(sqlite3 *)> &interruptible) {
            Error error;
            bool failed = true;
            if (std::unique_ptr<SqliteStore> writer = connect(path, *model, &error)) {
                // Its commit interrupts the reads of the file's read connections, as the window's commits do.
                writer->m_readers = readers;
                writer->m_soundness = Soundness::Sound;
                writer->m_stampsKeptValues = true;
                failed = interruptible(writer->m_db) && !writer->repairKeptValues(&error);
                // A repair cut short by a cancelled check (the window closing) is no failure to tell.
                if (!interruptible(nullptr))
                    failed = false;
                // The window's connection leaves the mark of a clean close, not this one.
                writer->m_soundness = Soundness::Unknown;
            }
            if (failed)
                qCWarning(lcObjectStore) << "The kept values of" << path << "are made null at the first write:"
                                         << error.localizedDescription();
        };
    }
    return std::make_shared<StoreIntegrityCheck>(m_path, StoreIntegrityCheck::Depth::Quick, std::move(done),
                                                 std::move(repair));
}

bool SqliteStore::repairKeptValues(Error *error)
{
    if (!keptValuesBehind() || m_repairingKeptValues)
        return true;
    m_repairingKeptValues = true;
    const bool repaired = KeptValuesStamp::bringUpToDate(*this, error);
    m_repairingKeptValues = false;
    if (repaired)
        m_readers->keptValuesBehind = false;
    return repaired;
}

bool SqliteStore::ensureSound(Error *error)
{
    if (m_soundness == Soundness::Unknown && m_backgroundCheck) {
        const StoreIntegrityCheck::Verdict verdict = m_backgroundCheck->verdict();
        m_backgroundCheck->cancel(); // waits for what its verdict calls: the check has ended when the write goes on
        m_backgroundCheck.reset();
        if (verdict.known) {
            m_soundness = verdict.finding.isEmpty() ? Soundness::Sound : Soundness::Damaged;
            m_damage = verdict.finding;
            if (!verdict.finding.isEmpty())
                qCWarning(lcObjectStore) << "The store" << m_path << "is damaged:" << verdict.finding;
        }
    }
    if (m_soundness == Soundness::Unknown && !checkIntegrity(error))
        return false;
    if (m_soundness != Soundness::Sound)
        return damaged(m_damage, error);
    // Where the check's thread could not make them null (the file busy then), before this build's first write
    // carries the stamp past them.
    return repairKeptValues(error);
}

QVariantMap SqliteStore::cleanCloseMark() const
{
    struct stat info {};
    if (::stat(QFile::encodeName(m_path).constData(), &info) != 0)
        return {};
    qint64 pageCount = 0;
    qint64 pageSize = 0;
    sqlite3_stmt *statement = nullptr;
    const std::pair<const char *, qint64 *> pragmas[] = { { "PRAGMA page_count", &pageCount },
                                                          { "PRAGMA page_size", &pageSize } };
    for (auto [pragma, value] : pragmas) {
        if (sqlite3_prepare_v2(m_db, pragma, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
            *value = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    return { { QStringLiteral("Path"), QFileInfo(m_path).canonicalFilePath() },
             { QStringLiteral("Device"), qint64(info.st_dev) },
             { QStringLiteral("Inode"), qint64(info.st_ino) },
             { QStringLiteral("Size"), pageCount * pageSize } };
}

bool SqliteStore::isMarkedClean(const QVariant &mark) const
{
    const QVariantMap stored = mark.toMap();
    struct stat info {};
    if (stored.isEmpty() || ::stat(QFile::encodeName(m_path).constData(), &info) != 0)
        return false;
    return stored.value(QStringLiteral("Path")).toString() == QFileInfo(m_path).canonicalFilePath()
        && stored.value(QStringLiteral("Device")).toLongLong() == qint64(info.st_dev)
        && stored.value(QStringLiteral("Inode")).toLongLong() == qint64(info.st_ino)
        && stored.value(QStringLiteral("Size")).toLongLong() == qint64(info.st_size);
}

bool SqliteStore::isCheckedWhole(const QVariant &check) const
{
    const QVariantMap stored = check.toMap();
    const std::optional<quint32> counter = fileChangeCounter();
    struct stat info = {};
    if (stored.isEmpty() || !counter || ::stat(QFile::encodeName(m_path).constData(), &info) != 0)
        return false;
    return stored.value(kCounterKey).toLongLong() == qint64(*counter)
        && stored.value(kModifiedKey).toLongLong() == nanoseconds(info.st_mtim);
}

void SqliteStore::noteCheckedWhole(quint32 counter)
{
    m_checkedWholeAt = counter;
    // The quick check reads a part of what the full one read: of the file as it is now, it has nothing to add.
    if (m_soundness == Soundness::Unknown && fileChangeCounter() == counter) {
        m_backgroundCheck.reset();
        m_soundness = Soundness::Sound;
    }
}

void SqliteStore::markCleanClose()
{
    // Only a file found sound, and only when the mark is not there already (a session that never wrote)
    // or has a full check of this session to add.
    if (m_backgroundCheck) {
        const StoreIntegrityCheck::Verdict verdict = m_backgroundCheck->cancel();
        m_backgroundCheck.reset();
        if (verdict.known && verdict.finding.isEmpty())
            m_soundness = Soundness::Sound;
    }
    const bool checkedNow = m_checkedWholeAt && !m_checkedWhole;
    const bool named = m_markedClean && !m_metadataUnwritten; // the file holds its mark and metadata already
    if (m_soundness != Soundness::Sound || (named && !checkedNow) || !sqlite3_get_autocommit(m_db)
        || sqlite3_db_readonly(m_db, "main") == 1)
        return;
    if (sqlite3_exec(m_db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return;
    m_counterAtBegin = fileChangeCounter();
    // The check names the file only if nothing was written after it: the mark is this close's one write.
    // The file's modification time is set to the one the mark names once this transaction has committed,
    // so that any later change of the file, by anyone and by any means, is seen.
    QVariantMap checkedWhole;
    timespec modified {};
    if (checkedNow && m_checkedWholeAt == m_counterAtBegin && counterAfterCommit()
        && ::clock_gettime(CLOCK_REALTIME, &modified) == 0)
        checkedWhole = { { kCounterKey, qint64(*counterAfterCommit()) }, { kModifiedKey, nanoseconds(modified) } };
    if (named && checkedWhole.isEmpty()) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        return;
    }
    KeptSumsFile::carryStamp(*this);
    if (m_stampsKeptValues)
        KeptValuesStamp::carry(*this);
    // The mark names the file's size after this very transaction, which the mark itself may change.
    bool written = false;
    QVariantMap mark;
    for (int round = 0; round < 3 && !written; ++round) {
        QVariantMap metadata = m_metadata;
        QVariantMap named = mark;
        if (!checkedWhole.isEmpty())
            named.insert(kCheckedWholeKey, checkedWhole);
        metadata.insert(kCleanCloseKey, named);
        if (!writeMetadata(metadata, nullptr))
            break;
        const QVariantMap now = cleanCloseMark();
        written = !mark.isEmpty() && now == mark;
        mark = now;
    }
    if (!written || sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    } else if (!checkedWhole.isEmpty()) {
        // Should this fail, the times differ and the next open checks the file: nothing is taken on trust.
        const timespec times[2] = { { 0, UTIME_OMIT }, modified };
        ::utimensat(AT_FDCWD, QFile::encodeName(m_path).constData(), times, 0);
    }
    m_uncommittedMetadata.reset();
}

std::vector<SqliteStore::Index> SqliteStore::indexes(QStringList *redundant) const
{
    std::vector<Index> result;
    for (const auto &table : std::as_const(m_tables)) {
        // A compound index answers every lookup by its first column as well: an index on that column alone
        // would only be one more tree to write on every insert (with keys spread over a large table, one
        // more page per row a save writes and journals).
        // One that orders its first column otherwise than as stored answers no lookup by its value, and a
        // partial one none of the rows it leaves out.
        QSet<QString> leading;
        for (const CompoundIndex &index : table->entity->compoundIndexes()) {
            if (index.comparisons.first() == SortDescriptor::Comparison::Compare && !index.isPartial()
                && !index.orderedAsCompared.contains(index.columns.first()))
                leading.insert(index.columns.first());
        }
        for (const Column &column : table->columns) {
            const bool indexed
                = column.kind == Column::ForeignKey || (column.kind == Column::Attribute && column.attribute->indexed);
            if (!indexed)
                continue;
            const QString name = table->name + QLatin1Char('_') + column.name;
            if (leading.contains(column.name)) {
                if (redundant)
                    redundant->append(name);
                continue;
            }
            // A to-one column's index leaves out the rows without a destination: most rows of a large
            // table name none for most of their relationships (a line's template, stock, second unit),
            // and each such row was one more entry for every insert to write. Lookups by key ("= ?", "IN"),
            // which deletes and to-many reads ask, imply NOT NULL, so SQLite still uses the index.
            const QString where = column.kind == Column::ForeignKey
                ? QStringLiteral(" WHERE %1 IS NOT NULL").arg(quotedSqlName(column.name))
                : QString();
            result.push_back(
                { name, table->name,
                  QStringLiteral("CREATE INDEX %1 ON %2 (%3)%4")
                      .arg(quotedSqlName(name), quotedSqlName(table->name), quotedSqlName(column.name), where) });
        }
        for (const CompoundIndex &index : table->entity->compoundIndexes()) {
            // An ordered column is named with its order: an index of the same columns as stored is another.
            QStringList nameParts { table->name };
            QStringList quotedColumns;
            for (qsizetype i = 0; i < index.columns.size(); ++i) {
                nameParts << index.columns[i];
                quotedColumns << quotedSqlName(index.columns[i]);
                const char *collation = index.comparisons[i] == SortDescriptor::Comparison::CaseInsensitive
                    ? SqlFunctions::kCaselessCollation
                    : index.comparisons[i] == SortDescriptor::Comparison::Natural ? SqlFunctions::kNaturalCollation
                    : index.orderedAsCompared.contains(index.columns[i])          ? SqlFunctions::kUtf16Collation
                                                                                   : nullptr;
                if (collation) {
                    nameParts << QLatin1String(collation);
                    quotedColumns.last() += QLatin1String(" COLLATE ") + QLatin1String(collation);
                }
            }
            // A partial index is named with its tests, so that one testing otherwise is another.
            QStringList tests;
            if (index.isPartial())
                nameParts << QStringLiteral("where");
            for (const QString &column : index.whereNil) {
                nameParts << column + QStringLiteral("Nil");
                tests << quotedSqlName(column) + QStringLiteral(" IS NULL");
            }
            // Written as the query planner writes "!= nil": SQLite uses a partial index only for a query
            // that asks its very tests, and does not take one form for the other.
            for (const QString &column : index.whereNotNil) {
                nameParts << column + QStringLiteral("Set");
                tests << QStringLiteral("(%1 IS NULL) IS NOT TRUE").arg(quotedSqlName(column));
            }
            const QString name = nameParts.join(QLatin1Char('_'));
            result.push_back(
                { name, table->name,
                  QStringLiteral("CREATE INDEX %1 ON %2 (%3)%4")
                      .arg(quotedSqlName(name), quotedSqlName(table->name), quotedColumns.join(QStringLiteral(", ")),
                           tests.isEmpty() ? QString()
                                           : QStringLiteral(" WHERE ") + tests.join(QStringLiteral(" AND "))) });
        }
    }
    QSet<const JoinTable *> seen;
    for (const auto &join : std::as_const(m_joinTables)) {
        if (seen.contains(join.get()))
            continue;
        seen.insert(join.get());
        const QString name = join->name + QStringLiteral("_b");
        result.push_back(
            { name, join->name,
              QStringLiteral("CREATE INDEX %1 ON %2 (b_pk)").arg(quotedSqlName(name), quotedSqlName(join->name)) });
    }
    return result;
}

QSet<QString> SqliteStore::existingIndexNames() const
{
    QSet<QString> existing;
    sqlite3_stmt *names = nullptr;
    if (sqlite3_prepare_v2(m_db, "SELECT name FROM sqlite_master WHERE type = 'index'", -1, &names, nullptr)
        != SQLITE_OK)
        return existing;
    while (sqlite3_step(names) == SQLITE_ROW)
        existing.insert(text(names, 0));
    sqlite3_finalize(names);
    return existing;
}

std::optional<bool> SqliteStore::holdsRows(const QString &table, Error *error)
{
    bool hasRows = false;
    const bool read = query(
        QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(quotedSqlName(table)), {},
        [&hasRows](sqlite3_stmt *) {
            hasRows = true;
            return false;
        },
        error);
    return read ? std::optional(hasRows) : std::nullopt;
}

QStringList SqliteStore::missingIndexes(const QStringList &entityNames) const
{
    QSet<QString> tables;
    for (const auto &table : std::as_const(m_tables)) {
        if (entityNames.contains(table->entity->name()))
            tables.insert(table->name);
    }
    const QSet<QString> existing = existingIndexNames();
    QStringList missing;
    for (const Index &index : indexes()) {
        if (!existing.contains(index.name) && (entityNames.isEmpty() || tables.contains(index.table)))
            missing.append(index.name);
    }
    return missing;
}

bool SqliteStore::dropIndexesOfEmptyTables(QStringList *dropped, Error *error)
{
    const QSet<QString> existing = existingIndexNames();
    QHash<QString, bool> empty; // table name → holds no row
    QStringList names;
    for (const Index &index : indexes()) {
        if (!existing.contains(index.name))
            continue;
        auto known = empty.constFind(index.table);
        if (known == empty.cend()) {
            const std::optional<bool> rows = holdsRows(index.table, error);
            if (!rows)
                return false;
            known = empty.insert(index.table, !*rows);
        }
        if (known.value())
            names.append(index.name);
    }
    if (names.isEmpty())
        return true;
    if (!begin(error))
        return false;
    // Indexes are no rows a kept sum reads: the file's figures stay readable.
    KeptSumsFile::carryStamp(*this);
    for (const QString &name : std::as_const(names)) {
        if (!exec(QStringLiteral("DROP INDEX %1").arg(quotedSqlName(name)).toUtf8().constData(), error)) {
            rollback();
            return false;
        }
    }
    if (!commit(error)) {
        rollback();
        return false;
    }
    if (dropped)
        dropped->append(names);
    return true;
}

std::optional<qsizetype> SqliteStore::createIndexes(const QStringList &names, std::chrono::milliseconds step,
                                                     Error *error)
{
    QHash<QString, const Index *> byName;
    const std::vector<Index> schema = indexes();
    for (const Index &index : schema)
        byName.insert(index.name, &index);
    if (!begin(error))
        return std::nullopt;
    // Indexes are no rows a kept sum reads: the file's figures stay readable.
    KeptSumsFile::carryStamp(*this);
    QElapsedTimer timer;
    timer.start();
    qsizetype made = 0;
    while (made < names.size() && (made == 0 || timer.elapsed() < step.count())) {
        const Index *index = byName.value(names.at(made));
        if (index && !exec(index->create.toUtf8().constData(), error)) {
            rollback();
            return std::nullopt;
        }
        ++made;
    }
    if (!commit(error)) {
        rollback();
        return std::nullopt;
    }
    return made;
}

QHash<QString, QStringList> SqliteStore::unversionedColumns() const
{
    QHash<QString, QStringList> columns;
    for (const auto &table : std::as_const(m_tables)) {
        for (const Column &column : table->columns) {
            if (column.kind == Column::Attribute && column.attribute->unversioned
                && !columns.value(table->name).contains(column.name))
                columns[table->name] << column.name;
        }
    }
    return columns;
}

bool SqliteStore::createMissingColumns(Error *error)
{
    QStringList statements;
    const QHash<QString, QStringList> unversioned = unversionedColumns();
    for (const auto &table : std::as_const(m_tables)) {
        const QStringList added = unversioned.value(table->name);
        if (added.isEmpty())
            continue;
        QSet<QString> existing;
        if (!query(QStringLiteral("SELECT name FROM pragma_table_info(?1)"), { table->name },
                   [&existing](sqlite3_stmt *statement) {
                       existing.insert(text(statement, 0));
                       return true;
                   },
                   error))
            return false;
        for (const Column &column : table->columns) {
            if (column.kind == Column::Attribute && added.contains(column.name) && !existing.contains(column.name))
                statements << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
                                  .arg(quotedSqlName(table->name), quotedSqlName(column.name),
                                       columnType(column.attribute->type));
        }
    }
    if (statements.isEmpty())
        return true;
    Error failure;
    bool made = begin(&failure);
    // A column of nulls changes no row a kept sum reads: the file's figures stay readable.
    if (made)
        KeptSumsFile::carryStamp(*this);
    for (const QString &statement : std::as_const(statements)) {
        if (made)
            made = exec(statement.toUtf8().constData(), &failure);
    }
    if (made && commit(&failure))
        return true;
    rollback();
    return Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::CannotOpen,
                      QStringLiteral("The store “%1” could not be brought up to date for this version: %2")
                          .arg(m_path, failure.localizedDescription()),
                      { { Error::kFilePathKey, m_path }, { Error::kUnderlyingErrorKey, QVariant::fromValue(failure) } });
}

void SqliteStore::createMissingIndexes()
{
    // The model may name indexes the store was made without (an index is no change of the model, so the
    // store needs no migration): they are made now, once. A store that cannot be written to (a read-only
    // file, another process writing) opens without them; queries answer the same, only slower.
    const QSet<QString> existing = existingIndexNames();
    QStringList redundant;
    std::vector<Index> missing = indexes(&redundant);
    std::erase_if(missing, [&existing](const Index &index) { return existing.contains(index.name); });
    // A store made before a compound index took the place of a single one still has the single one; it
    // goes (a build that still wants it makes it again when it opens the store).
    redundant.removeIf([&existing](const QString &name) { return !existing.contains(name); });
    if (missing.empty() && redundant.isEmpty())
        return;
    Error error;
    bool made = begin(&error);
    // Indexes are no rows a kept sum reads: the file's figures stay readable.
    if (made)
        KeptSumsFile::carryStamp(*this);
    for (const Index &index : missing) {
        if (made)
            made = exec(index.create.toUtf8().constData(), &error);
    }
    for (const QString &name : std::as_const(redundant)) {
        if (made)
            made = exec(QStringLiteral("DROP INDEX %1").arg(quotedSqlName(name)).toUtf8().constData(), &error);
    }
    if (made && commit(&error))
        return;
    rollback();
    qCWarning(lcObjectStore) << "The store" << m_path << "opens without" << missing.size()
                             << "of its indexes and with" << redundant.size()
                             << "it no longer needs:" << error.localizedDescription();
}

SqliteStore::~SqliteStore()
{
    if (m_db)
        markCleanClose();
    if (m_readers)
        m_readers->remove(m_db);
    for (sqlite3_stmt *statement : std::as_const(m_statements))
        sqlite3_finalize(statement);
    for (sqlite3_stmt *statement : std::as_const(m_queries))
        sqlite3_finalize(statement);
    if (m_db)
        sqlite3_close(m_db);
}

bool SqliteStore::fail(Error *error, const QString &what) const
{
    const QString detail = m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory");
    const int code = m_db ? sqlite3_extended_errcode(m_db) : SQLITE_NOMEM;
    const QVariantMap info { { Error::kFilePathKey, m_path }, { QStringLiteral("SQLiteCode"), code } };
    // Whoever reads the error learns which file is at fault, whatever was being done with it.
    switch (code & 0xff) {
    case SQLITE_NOTADB:
        return Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::CannotOpen,
                          QStringLiteral("The file “%1” is not a store of this application (%2).").arg(m_path, detail),
                          info);
    case SQLITE_CORRUPT:
        return Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::Damaged,
                          QStringLiteral("The store “%1” is damaged: %2.").arg(m_path, detail), info);
    case SQLITE_CANTOPEN:
        return Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::CannotOpen,
                          QStringLiteral("%1: %2.").arg(what, detail), info);
    default:
        return Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::IO,
                          QStringLiteral("%1: %2.").arg(what, detail), info);
    }
}

bool SqliteStore::exec(const char *sql, Error *error)
{
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(error, QStringLiteral("The store could not be read"));
    return true;
}

sqlite3_stmt *SqliteStore::prepare(const QString &sql, Error *error)
{
    if (sqlite3_stmt *cached = m_statements.value(sql))
        return cached;
    sqlite3_stmt *statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    if (sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &statement, nullptr)
        != SQLITE_OK) {
        fail(error, QStringLiteral("The store could not be read"));
        return nullptr;
    }
    m_statements.insert(sql, statement);
    return statement;
}

void SqliteStore::describeTables()
{
    for (const EntityDescription *entity : m_model->entities()) {
        if (entity->isAbstract())
            continue;
        auto table = std::make_shared<Table>();
        table->entity = entity;
        table->entityName = entity->name().toUtf8();
        table->name = entity->name();
        for (int index = 0; index < entity->propertyCount(); ++index) {
            if (const AttributeDescription *attribute = entity->attributeAt(index)) {
                if (attribute->transient)
                    continue;
                table->columnsOfIndex[index].push_back(int(table->columns.size()));
                table->columns.push_back({ Column::Attribute, index, attribute->name, attribute, nullptr });
                continue;
            }
            const RelationshipDescription *relationship = entity->relationshipAt(index);
            if (relationship->toMany)
                continue;
            table->columnsOfIndex[index].push_back(int(table->columns.size()));
            table->columns.push_back({ Column::ForeignKey, index, relationship->name, nullptr, relationship });
            if (needsEntityColumn(*relationship)) {
                table->columnsOfIndex[index].push_back(int(table->columns.size()));
                table->columns.push_back({ Column::ForeignEntity, index, relationship->name + QLatin1String("_entity"),
                                           nullptr, relationship });
            }
        }
        QStringList names { quotedSqlName(QStringLiteral("_pk")) };
        QStringList marks { QStringLiteral("?") };
        for (const Column &column : table->columns) {
            names << quotedSqlName(column.name);
            marks << QStringLiteral("?");
        }
        table->select
            = QStringLiteral("SELECT %1 FROM %2").arg(names.join(QLatin1Char(',')), quotedSqlName(table->name));
        table->insert
            = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                  .arg(quotedSqlName(table->name), names.join(QLatin1Char(',')), marks.join(QLatin1Char(',')));
        m_tables.insert(entity, table);
    }
    for (const EntityDescription *entity : m_model->entities()) {
        for (const RelationshipDescription *relationship : entity->relationships()) {
            if (relationship->entity != entity || !relationship->isManyToMany())
                continue;
            const RelationshipDescription *inverse = relationship->inverse;
            const QString side = relationship->entity->name() + QLatin1Char('.') + relationship->name;
            const QString other = inverse->entity->name() + QLatin1Char('.') + inverse->name;
            if (side > other)
                continue;
            auto join = std::make_shared<JoinTable>();
            join->name = QStringLiteral("J_%1_%2").arg(relationship->entity->name(), relationship->name);
            join->relationship = relationship;
            m_joinTables.insert(relationship, join);
            m_joinTables.insert(inverse, join);
        }
    }
}

const SqliteStore::Table *SqliteStore::table(const EntityDescription *entity) const
{
    return m_tables.value(entity).get();
}

const SqliteStore::JoinTable *SqliteStore::joinTable(const RelationshipDescription &relationship, bool *reversed) const
{
    const JoinTable *join = m_joinTables.value(&relationship).get();
    *reversed = join && join->relationship != &relationship;
    return join;
}

bool SqliteStore::createSchema(Error *error)
{
    if (!exec("BEGIN IMMEDIATE", error))
        return false;
    QStringList statements;
    statements << QStringLiteral("CREATE TABLE %1 (id INTEGER PRIMARY KEY CHECK (id = 1), plist BLOB NOT NULL)")
                      .arg(quotedSqlName(QString::fromLatin1(kMetadataTable)));
    statements << QStringLiteral("CREATE TABLE ambrel_sequence (next INTEGER NOT NULL)");
    statements << QStringLiteral("INSERT INTO ambrel_sequence (next) VALUES (1)");
    for (const auto &table : std::as_const(m_tables)) {
        QStringList columns { QStringLiteral("\"_pk\" INTEGER PRIMARY KEY") };
        for (const Column &column : table->columns) {
            const QString type = column.kind == Column::Attribute ? columnType(column.attribute->type)
                : column.kind == Column::ForeignKey               ? QStringLiteral("INTEGER")
                                                                  : QStringLiteral("TEXT");
            columns << quotedSqlName(column.name) + QLatin1Char(' ') + type;
        }
        statements.prepend(
            QStringLiteral("CREATE TABLE %1 (%2)").arg(quotedSqlName(table->name), columns.join(QStringLiteral(", "))));
    }
    QSet<const JoinTable *> created;
    for (const auto &join : std::as_const(m_joinTables)) {
        if (created.contains(join.get()))
            continue;
        created.insert(join.get());
        statements << QStringLiteral("CREATE TABLE %1 (a_pk INTEGER NOT NULL, a_entity TEXT NOT NULL, b_pk INTEGER "
                                     "NOT NULL, b_entity TEXT NOT NULL, PRIMARY KEY (a_pk, b_pk)) WITHOUT ROWID")
                          .arg(quotedSqlName(join->name));
    }
    for (const Index &index : indexes())
        statements << index.create;
    for (const QString &statement : std::as_const(statements)) {
        if (!exec(statement.toUtf8().constData(), error)) {
            rollback();
            return false;
        }
    }
    QVariantMap metadata;
    metadata.insert(QStringLiteral("StoreUUID"), QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper());
    metadata.insert(QStringLiteral("ModelVersion"), m_model->versionName());
    metadata.insert(QStringLiteral("EntityVersionHashes"), m_model->entityVersionHashes());
    if (!writeMetadata(metadata, error) || !commit(error)) {
        rollback();
        return false;
    }
    return true;
}

bool SqliteStore::loadMetadata(Error *error)
{
    auto notAStore = [&] {
        return Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::CannotOpen,
                          QStringLiteral("The file “%1” is not a store of this application.").arg(m_path),
                          { { Error::kFilePathKey, m_path } });
    };
    sqlite3_stmt *raw = prepare(
        QStringLiteral("SELECT plist FROM %1 WHERE id = 1").arg(quotedSqlName(QString::fromLatin1(kMetadataTable))),
        nullptr);
    if (!raw)
        return notAStore();
    Statement statement(raw);
    const int step = sqlite3_step(raw);
    if (step != SQLITE_ROW) {
        if (step == SQLITE_DONE)
            return notAStore();
        return fail(error, QStringLiteral("The store “%1” could not be read").arg(m_path));
    }
    m_metadata = PropertyList::fromData(blob(raw, 0)).toMap();
    return true;
}

QVariantMap SqliteStore::readMetadata(const QString &path, Error *error)
{
    if (!QFileInfo(path).isFile()) {
        Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::CannotOpen,
                   QStringLiteral("There is no store at this place."), { { Error::kFilePathKey, path } });
        return {};
    }
    SqliteLibrary::requireSetUp();
    // Read-only first; a hot journal left by a crash needs a writable connection to be rolled back.
    for (const int flags : { SQLITE_OPEN_READONLY, SQLITE_OPEN_READWRITE }) {
        sqlite3 *db = nullptr;
        QVariantMap metadata;
        int result = sqlite3_open_v2(QFile::encodeName(path).constData(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
        sqlite3_stmt *statement = nullptr;
        if (result == SQLITE_OK) {
            sqlite3_busy_timeout(db, kBusyTimeoutMs);
            sqlite3_extended_result_codes(db, 1);
            result = sqlite3_prepare_v2(db, "SELECT plist FROM ambrel_metadata WHERE id = 1", -1, &statement, nullptr);
        }
        if (result == SQLITE_OK) {
            result = sqlite3_step(statement);
            if (result == SQLITE_ROW)
                metadata = PropertyList::fromData(blob(statement, 0)).toMap();
            metadata.remove(kCleanCloseKey);
        }
        const QString message = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
        const int code = db ? sqlite3_extended_errcode(db) : result;
        sqlite3_finalize(statement);
        sqlite3_close(db);
        if (!metadata.isEmpty())
            return metadata;
        if (code == SQLITE_READONLY_ROLLBACK || (code & 0xff) == SQLITE_BUSY)
            continue;
        Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::CannotOpen,
                   QStringLiteral("The file is not a store of this application (%1).").arg(message),
                   { { Error::kFilePathKey, path }, { QStringLiteral("SQLiteCode"), code } });
        return {};
    }
    Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::CannotOpen,
               QStringLiteral("The store could not be read."), { { Error::kFilePathKey, path } });
    return {};
}

void SqliteStore::keepMetadataForNextWrite(const QVariantMap &metadata)
{
    m_metadata = metadata;
    m_metadataUnwritten = true;
}

bool SqliteStore::writeMetadata(const QVariantMap &metadata, Error *error)
{
    const QByteArray data = PropertyList::toData(metadata, PropertyList::Format::Binary, error);
    if (data.isEmpty())
        return false;
    sqlite3_stmt *raw = prepare(QStringLiteral("INSERT OR REPLACE INTO %1 (id, plist) VALUES (1, ?)")
                                    .arg(quotedSqlName(QString::fromLatin1(kMetadataTable))),
                                error);
    if (!raw)
        return false;
    Statement statement(raw);
    sqlite3_bind_blob(raw, 1, data.constData(), int(data.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(raw) != SQLITE_DONE)
        return fail(error, QStringLiteral("The store's metadata could not be written"));
    // Inside a transaction the metadata counts only once it is committed.
    if (sqlite3_get_autocommit(m_db))
        m_metadata = metadata;
    else
        m_uncommittedMetadata = metadata;
    return true;
}

ManagedObjectID SqliteStore::objectID(const EntityDescription *entity, qint64 key) const
{
    return ManagedObjectID(entity, m_identifier, key, false);
}

QVariant SqliteStore::columnValue(sqlite3_stmt *statement, int column, AttributeType type)
{
    if (sqlite3_column_type(statement, column) == SQLITE_NULL)
        return {};
    return presentColumnValue(statement, column, type);
}


void SqliteStore::readRow(const Table &table, sqlite3_stmt *statement, int first, StoredRow *row,
                          PropertySlots::Batch *batch) const
{
    row->entity = table.entity;
    row->key = sqlite3_column_int64(statement, first);
    const std::size_t slotCount = table.partial ? table.partialSlots : std::size_t(table.entity->propertyCount());
    if (row->values.size() == slotCount || !batch)
        row->values.reset(slotCount);
    else
        row->values = batch->take(slotCount);
    const int count = int(table.columns.size());
    const bool keptBehind = keptValuesBehind();
    for (int i = 0; i < count; ++i) {
        const Column &column = table.columns[std::size_t(i)];
        const int position = first + i + 1;
        if (column.kind == Column::ForeignEntity || sqlite3_column_type(statement, position) == SQLITE_NULL
            || (keptBehind && column.kind == Column::Attribute && column.attribute->unversioned))
            continue;
        QVariant &slot = row->values[table.partial ? table.slotOfColumn[std::size_t(i)] : std::size_t(column.index)];
        if (column.kind == Column::ForeignKey) {
            const EntityDescription *destination = nullptr;
            if (needsEntityColumn(*column.relationship)) {
                if (i + 1 < count)
                    destination = m_model->entity(text(statement, position + 1));
            } else {
                destination = column.relationship->destination->concreteEntities().front();
            }
            if (destination)
                slot = QVariant::fromValue(StoredKey { destination, sqlite3_column_int64(statement, position) });
            continue;
        }
        slot = presentColumnValue(statement, position, column.attribute->type);
    }
}

void SqliteStore::readRow(const EntityDescription &concrete, sqlite3_stmt *statement, int first, StoredRow *row,
                          PropertySlots::Batch *batch) const
{
    if (const Table *entityTable = table(&concrete))
        readRow(*entityTable, statement, first, row, batch);
}

QString SqliteStore::rowColumns(const EntityDescription &concrete, const QString &alias) const
{
    const Table *entityTable = table(&concrete);
    if (!entityTable)
        return {};
    QStringList names { alias + QStringLiteral(".\"_pk\"") };
    for (const Column &column : entityTable->columns)
        names << alias + QLatin1Char('.') + quotedSqlName(column.name);
    return names.join(QLatin1Char(','));
}

KeptSums::Mark SqliteStore::changeMark()
{
    const qint64 version = dataVersion(*this);
    // Unreadable: a mark equal to none before, so that the figures go.
    if (version < 0)
        return { -1, --m_unreadableMarks };
    return { version, qint64(sqlite3_total_changes64(m_db)) };
}

bool SqliteStore::query(const QString &sql, const QVariantList &parameters, const QueryVisitor &visit, Error *error)
{
    sqlite3_stmt *raw = m_queries.value(sql);
    if (!raw) {
        const QByteArray utf8 = sql.toUtf8();
        if (sqlite3_prepare_v3(m_db, utf8.constData(), int(utf8.size()), SQLITE_PREPARE_PERSISTENT, &raw, nullptr)
            != SQLITE_OK)
            return fail(error, QStringLiteral("The store could not be read"));
        if (m_queries.size() >= kMaxCachedQueries) {
            for (sqlite3_stmt *statement : std::as_const(m_queries))
                sqlite3_finalize(statement);
            m_queries.clear();
        }
        m_queries.insert(sql, raw);
    }
    Statement statement(raw);
    for (qsizetype i = 0; i < parameters.size(); ++i) {
        const QVariant &value = parameters.at(i);
        const int position = int(i) + 1;
        switch (value.metaType().id()) {
        case QMetaType::QString: {
            const QByteArray utf8 = value.toString().toUtf8();
            sqlite3_bind_text(raw, position, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            break;
        }
        case QMetaType::Double:
            sqlite3_bind_double(raw, position, value.toDouble());
            break;
        case QMetaType::QByteArray: {
            const QByteArray bytes = value.toByteArray();
            sqlite3_bind_blob(raw, position, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
            break;
        }
        default:
            if (value.isNull())
                sqlite3_bind_null(raw, position);
            else
                sqlite3_bind_int64(raw, position, value.toLongLong());
        }
    }
    int result;
    while ((result = sqlite3_step(raw)) == SQLITE_ROW) {
        if (!visit(raw))
            return true;
    }
    if (result != SQLITE_DONE)
        return fail(error, QStringLiteral("The store could not be read"));
    return true;
}

bool SqliteStore::prepares(const QString &sql)
{
    if (m_queries.contains(sql))
        return true;
    if (const auto known = m_prepareVerdicts.constFind(sql); known != m_prepareVerdicts.cend())
        return *known;
    sqlite3_stmt *statement = nullptr;
    const QByteArray utf8 = sql.toUtf8();
    const int result = sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &statement, nullptr);
    const QString message = QString::fromUtf8(sqlite3_errmsg(m_db));
    sqlite3_finalize(statement);
    // Only SQLite's verdict on the text is kept; a busy or failing file is no reason to plan otherwise,
    // and the query itself reports it.
    if (result != SQLITE_OK && (result & 0xff) != SQLITE_ERROR)
        return true;
    const bool prepared = result == SQLITE_OK;
    if (!prepared)
        qCWarning(lcObjectStore).noquote() << "SQLite refuses a planned query (" + message
                + "); memory judges that part of the request instead";
    if (m_prepareVerdicts.size() >= kMaxCachedQueries)
        m_prepareVerdicts.clear();
    m_prepareVerdicts.insert(sql, prepared);
    return prepared;
}

bool SqliteStore::write(const QString &sql, const QVariantList &parameters, Error *error)
{
    if (!query(sql, parameters, [](sqlite3_stmt *) { return true; }, nullptr))
        return fail(error, QStringLiteral("The store could not be written"));
    return true;
}

bool SqliteStore::inTransaction() const
{
    return sqlite3_get_autocommit(m_db) == 0;
}

std::optional<quint32> SqliteStore::fileChangeCounter() const
{
    return fileChangeCounter(m_db);
}

std::optional<quint32> SqliteStore::fileChangeCounter(sqlite3 *db)
{
    // Read through SQLite's own file handle: closing another descriptor of the file would drop its locks.
    sqlite3_file *file = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK || !file || !file->pMethods)
        return std::nullopt;
    unsigned char bytes[4] = {};
    if (file->pMethods->xRead(file, bytes, 4, 24) != SQLITE_OK)
        return std::nullopt;
    return quint32(bytes[0]) << 24 | quint32(bytes[1]) << 16 | quint32(bytes[2]) << 8 | quint32(bytes[3]);
}

std::optional<quint32> SqliteStore::counterAfterCommit() const
{
    if (!m_counterAtBegin || m_exclusiveLocking)
        return std::nullopt;
    return *m_counterAtBegin + 1;
}

bool SqliteStore::setSynchronous(bool full, Error *error)
{
    return exec(full ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=OFF", error);
}

bool SqliteStore::setExclusiveLocking(bool exclusive, Error *error)
{
    if (!exec(exclusive ? "PRAGMA locking_mode=EXCLUSIVE" : "PRAGMA locking_mode=NORMAL", error))
        return false;
    // Once exclusive, the counter is not foreseen again: leaving the mode keeps the lock until later.
    m_exclusiveLocking = m_exclusiveLocking || exclusive;
    return true;
}

bool SqliteStore::fetchPage(const EntityDescription &concrete, qint64 afterKey, int limit, const RowVisitor &visit,
                            Error *error)
{
    const Table *entityTable = table(&concrete);
    if (!entityTable)
        return true;
    sqlite3_stmt *raw
        = prepare(entityTable->select + QStringLiteral(" WHERE \"_pk\" > ? ORDER BY \"_pk\" LIMIT ?"), error);
    if (!raw)
        return false;
    Statement statement(raw);
    sqlite3_bind_int64(raw, 1, afterKey);
    sqlite3_bind_int(raw, 2, limit);
    PropertySlots::Batch batch;
    StoredRow row;
    int result;
    while ((result = sqlite3_step(raw)) == SQLITE_ROW) {
        readRow(*entityTable, raw, 0, &row, &batch);
        visit(row);
    }
    if (result != SQLITE_DONE)
        return fail(error, QStringLiteral("The store could not be read"));
    return true;
}

qint64 SqliteStore::countRows(const EntityDescription &concrete, Error *error)
{
    const Table *entityTable = table(&concrete);
    if (!entityTable)
        return 0;
    sqlite3_stmt *raw = prepare(QStringLiteral("SELECT COUNT(*) FROM %1").arg(quotedSqlName(entityTable->name)), error);
    if (!raw)
        return -1;
    Statement statement(raw);
    if (sqlite3_step(raw) != SQLITE_ROW) {
        fail(error, QStringLiteral("The store could not be read"));
        return -1;
    }
    return sqlite3_column_int64(raw, 0);
}

SqliteStore::RowLookup SqliteStore::fetchRow(const ManagedObjectID &objectID, StoredRow *row, Error *error)
{
    const Table *entityTable = table(objectID.entity());
    if (!entityTable || objectID.isTemporaryID())
        return RowLookup::NotFound;
    sqlite3_stmt *raw = prepare(entityTable->select + QStringLiteral(" WHERE \"_pk\" = ?"), error);
    if (!raw)
        return RowLookup::Failed;
    Statement statement(raw);
    sqlite3_bind_int64(raw, 1, objectID.key());
    const int result = sqlite3_step(raw);
    if (result == SQLITE_ROW) {
        readRow(*entityTable, raw, 0, row, nullptr);
        return RowLookup::Found;
    }
    if (result == SQLITE_DONE)
        return RowLookup::NotFound;
    fail(error, QStringLiteral("The store could not be read"));
    return RowLookup::Failed;
}

bool SqliteStore::fetchRelated(const RelationshipDescription &toMany, qint64 ownerKey, const RowVisitor &visit,
                               Error *error)
{
    const RelationshipDescription &inverse = *toMany.inverse;
    if (!toMany.isManyToMany()) {
        for (const EntityDescription *concrete : toMany.destination->concreteEntities()) {
            const Table *entityTable = table(concrete);
            if (!entityTable || entityTable->entity->propertyIndex(inverse.name) < 0)
                continue;
            sqlite3_stmt *raw = prepare(
                entityTable->select + QStringLiteral(" WHERE %1 = ? ORDER BY \"_pk\"").arg(quotedSqlName(inverse.name)),
                error);
            if (!raw)
                return false;
            Statement statement(raw);
            sqlite3_bind_int64(raw, 1, ownerKey);
            PropertySlots::Batch batch;
            StoredRow row;
            int result;
            while ((result = sqlite3_step(raw)) == SQLITE_ROW) {
                readRow(*entityTable, raw, 0, &row, &batch);
                visit(row);
            }
            if (result != SQLITE_DONE)
                return fail(error, QStringLiteral("The store could not be read"));
        }
        return true;
    }
    bool reversed = false;
    const JoinTable *join = joinTable(toMany, &reversed);
    if (!join)
        return true;
    const QString sql = reversed ? QStringLiteral("SELECT a_pk, a_entity FROM %1 WHERE b_pk = ? ORDER BY a_pk")
                                 : QStringLiteral("SELECT b_pk, b_entity FROM %1 WHERE a_pk = ? ORDER BY b_pk");
    sqlite3_stmt *raw = prepare(sql.arg(quotedSqlName(join->name)), error);
    if (!raw)
        return false;
    std::vector<ManagedObjectID> ids;
    {
        Statement statement(raw);
        sqlite3_bind_int64(raw, 1, ownerKey);
        int result;
        while ((result = sqlite3_step(raw)) == SQLITE_ROW) {
            if (const EntityDescription *entity = m_model->entity(text(raw, 1)))
                ids.push_back(objectID(entity, sqlite3_column_int64(raw, 0)));
        }
        if (result != SQLITE_DONE)
            return fail(error, QStringLiteral("The store could not be read"));
    }
    for (const ManagedObjectID &id : ids) {
        StoredRow row;
        switch (fetchRow(id, &row, error)) {
        case RowLookup::Found:
            visit(row);
            break;
        case RowLookup::NotFound: // a join row whose object is gone: not a member
            break;
        case RowLookup::Failed:
            return false;
        }
    }
    return true;
}

bool SqliteStore::fetchWhereIn(const Table &entityTable, const QString &column, const std::vector<qint64> &keys,
                               const QString &orderBy, const RowVisitor &visit, Error *error)
{
    PropertySlots::Batch batch;
    StoredRow row;
    const auto readWhereIn = [&](std::span<const qint64> chunk) {
        // One statement per batch size: full batches share theirs, the last one pads with its last key.
        const std::size_t count = chunk.size();
        const std::size_t bound = count == kKeysPerQuery ? kKeysPerQuery : std::size_t(1) << std::bit_width(count - 1);
        QString placeholders = QStringLiteral("?");
        for (std::size_t i = 1; i < bound; ++i)
            placeholders += QStringLiteral(",?");
        sqlite3_stmt *raw
            = prepare(entityTable.select
                          + QStringLiteral(" WHERE %1 IN (%2)%3").arg(quotedSqlName(column), placeholders, orderBy),
                      error);
        if (!raw)
            return false;
        Statement statement(raw);
        for (std::size_t i = 0; i < bound; ++i)
            sqlite3_bind_int64(raw, int(i + 1), chunk[std::min(i, count - 1)]);
        int result;
        while ((result = sqlite3_step(raw)) == SQLITE_ROW) {
            readRow(entityTable, raw, 0, &row, &batch);
            visit(row);
        }
        return result == SQLITE_DONE || fail(error, QStringLiteral("The store could not be read"));
    };
    // Keys of the rows themselves are read as the range of the table between the least and the greatest,
    // the rows between them skipped: seeking each key of an IN list took twice as long as stepping through
    // the range where few rows lie between (a list's batch of rows saved one after another). Past as many
    // rows skipped as keys asked, the keys left are read by IN after all.
    const bool byKey = column == QLatin1String("_pk") && orderBy.isEmpty();
    std::vector<qint64> sorted;
    for (std::size_t first = 0; first < keys.size(); first += kKeysPerQuery) {
        const std::span<const qint64> chunk(keys.data() + first, std::min(kKeysPerQuery, keys.size() - first));
        if (!byKey) {
            if (!readWhereIn(chunk))
                return false;
            continue;
        }
        sorted.assign(chunk.begin(), chunk.end());
        std::sort(sorted.begin(), sorted.end());
        sqlite3_stmt *raw = prepare(entityTable.select + QStringLiteral(" WHERE \"_pk\" BETWEEN ? AND ?"), error);
        if (!raw)
            return false;
        std::size_t skipped = 0;
        qint64 last = sorted.front() - 1;
        int result = SQLITE_DONE;
        {
            Statement statement(raw);
            sqlite3_bind_int64(raw, 1, sorted.front());
            sqlite3_bind_int64(raw, 2, sorted.back());
            while (skipped <= chunk.size() && (result = sqlite3_step(raw)) == SQLITE_ROW) {
                last = sqlite3_column_int64(raw, 0);
                if (!std::binary_search(sorted.cbegin(), sorted.cend(), last)) {
                    ++skipped;
                    continue;
                }
                readRow(entityTable, raw, 0, &row, &batch);
                visit(row);
            }
        }
        if (skipped <= chunk.size()) {
            if (result != SQLITE_DONE)
                return fail(error, QStringLiteral("The store could not be read"));
            continue;
        }
        const auto left = std::upper_bound(sorted.cbegin(), sorted.cend(), last);
        if (left != sorted.cend() && !readWhereIn(std::span<const qint64>(&*left, std::size_t(sorted.cend() - left))))
            return false;
    }
    return true;
}

bool SqliteStore::fetchRows(const EntityDescription &concrete, const std::vector<qint64> &keys, const RowVisitor &visit,
                            Error *error)
{
    const Table *entityTable = table(&concrete);
    return !entityTable || fetchWhereIn(*entityTable, QStringLiteral("_pk"), keys, QString(), visit, error);
}

bool SqliteStore::fetchRowValues(const EntityDescription &concrete, const std::vector<qint64> &keys,
                                 const std::vector<int> &properties, const RowVisitor &visit, Error *error)
{
    const Table *entityTable = table(&concrete);
    if (!entityTable)
        return true;
    AMBREL_ASSERT(std::is_sorted(properties.cbegin(), properties.cend())
                      && std::adjacent_find(properties.cbegin(), properties.cend()) == properties.cend(),
                  "properties by index, each once");
    // The table's columns of those properties: a to-one relationship's entity column follows its key.
    Table part;
    part.entity = entityTable->entity;
    part.name = entityTable->name;
    part.partial = true;
    part.partialSlots = properties.size();
    QStringList names { quotedSqlName(QStringLiteral("_pk")) };
    for (const Column &column : entityTable->columns) {
        const auto property = std::lower_bound(properties.cbegin(), properties.cend(), column.index);
        if (property == properties.cend() || *property != column.index)
            continue;
        part.columns.push_back(column);
        part.slotOfColumn.push_back(std::size_t(property - properties.cbegin()));
        names << quotedSqlName(column.name);
    }
    part.select = QStringLiteral("SELECT %1 FROM %2").arg(names.join(QLatin1Char(',')), quotedSqlName(part.name));
    return fetchWhereIn(part, QStringLiteral("_pk"), keys, QString(), visit, error);
}

bool SqliteStore::fetchRelatedOfOwners(const RelationshipDescription &toMany, const std::vector<qint64> &ownerKeys,
                                       const RowVisitor &visit, Error *error)
{
    AMBREL_ASSERT(toMany.toMany && !toMany.isManyToMany(), "a one-to-many relationship");
    const RelationshipDescription &inverse = *toMany.inverse;
    for (const EntityDescription *concrete : toMany.destination->concreteEntities()) {
        const Table *entityTable = table(concrete);
        if (!entityTable || entityTable->entity->propertyIndex(inverse.name) < 0)
            continue;
        // By owner, then key: the inverse column's index gives this order as it is, where "by key" alone
        // took a temporary sort of every row the query reads.
        const QString orderBy = QStringLiteral(" ORDER BY %1, \"_pk\"").arg(quotedSqlName(inverse.name));
        if (!fetchWhereIn(*entityTable, inverse.name, ownerKeys, orderBy, visit, error))
            return false;
    }
    return true;
}

bool SqliteStore::begin(Error *error)
{
    if (!ensureSound(error))
        return false;
    StoreIntegrityCheck::waitForTurnOfCheck(m_path);
    if (!exec("BEGIN IMMEDIATE", error))
        return false;
    m_counterAtBegin = fileChangeCounter();
    m_markAtBegin = changeMark();
    if (m_stampsKeptValues)
        KeptValuesStamp::carry(*this);
    return true;
}

bool SqliteStore::commit(Error *error)
{
    // The first write takes the mark of the last clean close away with it, so a crash from here on makes
    // the next open check the file; metadata written in this transaction never carries the mark.
    if ((m_markedClean || m_metadataUnwritten) && !m_uncommittedMetadata && !writeMetadata(m_metadata, error))
        return false;
    if (sqlite3_exec(m_db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        return fail(error, QStringLiteral("The changes could not be saved"));
    m_markedClean = false;
    m_metadataUnwritten = false;
    if (m_uncommittedMetadata)
        m_metadata = *std::exchange(m_uncommittedMetadata, std::nullopt);
    return true;
}

void SqliteStore::rollback()
{
    if (!sqlite3_get_autocommit(m_db))
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
    m_uncommittedMetadata.reset();
}

qint64 SqliteStore::nextKey(Error *error)
{
    sqlite3_stmt *read = prepare(QStringLiteral("SELECT next FROM ambrel_sequence"), error);
    if (!read)
        return 0;
    Statement statement(read);
    if (sqlite3_step(read) != SQLITE_ROW) {
        fail(error, QStringLiteral("The store could not be read"));
        return 0;
    }
    return std::max(sqlite3_column_int64(read, 0), m_keysReserved);
}

qint64 SqliteStore::allocateKeys(qint64 count, Error *error)
{
    const qint64 first = nextKey(error);
    return first > 0 && keepKeysBelow(first + count, error) ? first : 0;
}

qint64 SqliteStore::reserveKeys(qint64 count, Error *error)
{
    const qint64 first = nextKey(error);
    if (first > 0)
        m_keysReserved = first + count;
    return first;
}

bool SqliteStore::keepKeysBelow(qint64 end, Error *error)
{
    sqlite3_stmt *write = prepare(QStringLiteral("UPDATE ambrel_sequence SET next = max(next, ?)"), error);
    if (!write)
        return false;
    Statement statement(write);
    sqlite3_bind_int64(write, 1, end);
    if (sqlite3_step(write) != SQLITE_DONE)
        return fail(error, QStringLiteral("The changes could not be saved"));
    return true;
}

PropertySlots SqliteStore::rowValues(const ManagedObject &object, const Table &entityTable,
                                     const std::vector<int> *columns, PropertySlots::Batch *batch) const
{
    const std::size_t count = columns ? columns->size() : entityTable.columns.size();
    PropertySlots values = batch ? batch->take(count) : PropertySlots(count);
    for (std::size_t i = 0; i < count; ++i) {
        const Column &column = entityTable.columns[columns ? std::size_t((*columns)[i]) : i];
        const QVariant &value = object.propertySlots()[std::size_t(column.index)];
        if (column.kind == Column::Attribute) {
            values[i] = value;
            continue;
        }
        const ManagedObject *destination = ManagedObject::fromVariant(value);
        if (!destination)
            continue;
        if (column.kind == Column::ForeignKey) {
            values[i] = destination->objectID().key();
        } else {
            // The table lives as long as the store: its name is shared, not copied.
            const Table *destinationTable = table(&destination->entity());
            values[i] = destinationTable ? destinationTable->entityName : destination->entity().name().toUtf8();
        }
    }
    return values;
}

SqliteStore::RowImage SqliteStore::insertImage(const ManagedObject &object, PropertySlots::Batch *batch) const
{
    const Table *entityTable = table(&object.entity());
    if (!entityTable)
        return { &object.entity(), object.objectID().key(), {}, {} };
    return { &object.entity(), object.objectID().key(), {}, rowValues(object, *entityTable, nullptr, batch) };
}

SqliteStore::RowImage SqliteStore::updateImage(const ManagedObject &object, const std::vector<int> &indexes,
                                               PropertySlots::Batch *batch) const
{
    const Table *entityTable = table(&object.entity());
    if (!entityTable)
        return { &object.entity(), object.objectID().key(), {}, {} };
    std::vector<int> columns;
    for (const int index : indexes) {
        for (const int column : entityTable->columnsOfIndex.value(index))
            columns.push_back(column);
    }
    PropertySlots values = rowValues(object, *entityTable, &columns, batch);
    return { &object.entity(), object.objectID().key(), std::move(columns), std::move(values) };
}

bool SqliteStore::bindValue(Statement &bound, int position, const Column &column, const QVariant &value,
                            const EntityDescription &entity, Error *error) const
{
    sqlite3_stmt *statement = bound.get();
    if (!value.isValid()) {
        sqlite3_bind_null(statement, position);
        return true;
    }
    if (column.kind == Column::ForeignKey) {
        sqlite3_bind_int64(statement, position, value.toLongLong());
        return true;
    }
    if (column.kind == Column::ForeignEntity) {
        // Shared with the destination's table, which lives as long as the store: bound in place.
        const QByteArray *name = static_cast<const QByteArray *>(value.constData());
        sqlite3_bind_text(statement, position, name->constData(), int(name->size()), SQLITE_STATIC);
        return true;
    }
    switch (column.attribute->type) {
    case AttributeType::String: {
        // Values of a string attribute are strings (setting coerces them); read in place, not converted.
        const QString *text = value.metaType() == QMetaType::fromType<QString>() ? static_cast<const QString *>(value.constData())
                                                                                 : nullptr;
        bound.bindText(position, text ? text->toUtf8() : value.toString().toUtf8());
        break;
    }
    case AttributeType::Integer16:
    case AttributeType::Integer32:
    case AttributeType::Integer64:
        sqlite3_bind_int64(statement, position, value.toLongLong());
        break;
    case AttributeType::Boolean:
        sqlite3_bind_int64(statement, position, value.toBool() ? 1 : 0);
        break;
    case AttributeType::Decimal:
        bound.bindText(position, value.value<Decimal>().toString().toUtf8());
        break;
    case AttributeType::Double:
        sqlite3_bind_double(statement, position, value.toDouble());
        break;
    case AttributeType::Date:
        sqlite3_bind_int64(statement, position, value.toDateTime().toMSecsSinceEpoch());
        break;
    case AttributeType::Binary: {
        const QByteArray bytes = value.toByteArray();
        sqlite3_bind_blob(statement, position, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    case AttributeType::PropertyList: {
        Error plistError;
        const QByteArray bytes = PropertyList::toData(value, PropertyList::Format::Binary, &plistError);
        if (bytes.isEmpty()) {
            return Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::IO,
                              QStringLiteral("The value of \"%1\" of a %2 cannot be stored: %3")
                                  .arg(column.name, entity.name(), plistError.localizedDescription()),
                              { { Error::kFilePathKey, m_path } });
        }
        sqlite3_bind_blob(statement, position, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        break;
    }
    }
    return true;
}

bool SqliteStore::insert(const RowImage &row, Error *error)
{
    const Table *entityTable = table(row.entity);
    if (!entityTable)
        return Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::UnknownEntity,
                          QStringLiteral("Objects of \"%1\" cannot be stored.").arg(row.entity->name()));
    if (!entityTable->insertStatement)
        entityTable->insertStatement = prepare(entityTable->insert, error);
    sqlite3_stmt *raw = entityTable->insertStatement;
    if (!raw)
        return false;
    Statement statement(raw);
    sqlite3_bind_int64(raw, 1, row.key);
    for (std::size_t i = 0; i < row.values.size(); ++i) {
        if (!bindValue(statement, int(i) + 2, entityTable->columns[i], row.values[i], *row.entity, error))
            return false;
    }
    if (sqlite3_step(raw) != SQLITE_DONE)
        return fail(error, QStringLiteral("The changes could not be saved"));
    return true;
}

bool SqliteStore::update(const RowImage &row, Error *error)
{
    const Table *entityTable = table(row.entity);
    if (!entityTable || row.columns.empty())
        return true;
    QStringList assignments;
    for (const int column : row.columns)
        assignments << quotedSqlName(entityTable->columns[std::size_t(column)].name) + QStringLiteral(" = ?");
    sqlite3_stmt *raw = prepare(QStringLiteral("UPDATE %1 SET %2 WHERE \"_pk\" = ?")
                                    .arg(quotedSqlName(entityTable->name), assignments.join(QStringLiteral(", "))),
                                error);
    if (!raw)
        return false;
    Statement statement(raw);
    int position = 1;
    for (std::size_t i = 0; i < row.columns.size(); ++i) {
        if (!bindValue(statement, position++, entityTable->columns[std::size_t(row.columns[i])], row.values[i],
                       *row.entity, error))
            return false;
    }
    sqlite3_bind_int64(raw, position, row.key);
    if (sqlite3_step(raw) != SQLITE_DONE)
        return fail(error, QStringLiteral("The changes could not be saved"));
    return true;
}

bool SqliteStore::clearKeptValues(const EntityDescription &entity, std::optional<qint64> key, Error *error)
{
    QStringList columns;
    for (const AttributeDescription *attribute : entity.attributes()) {
        if (attribute->kept && !attribute->transient)
            columns << quotedSqlName(attribute->name) + QStringLiteral(" = NULL");
    }
    if (columns.isEmpty())
        return true;
    for (const EntityDescription *concrete : entity.concreteEntities()) {
        const Table *entityTable = table(concrete);
        if (!entityTable)
            continue;
        QString sql = QStringLiteral("UPDATE %1 SET %2")
                          .arg(quotedSqlName(entityTable->name), columns.join(QStringLiteral(", ")));
        if (key)
            sql += QStringLiteral(" WHERE \"_pk\" = ?");
        sqlite3_stmt *raw = prepare(sql, error);
        if (!raw)
            return false;
        Statement statement(raw);
        if (key)
            sqlite3_bind_int64(raw, 1, *key);
        if (sqlite3_step(raw) != SQLITE_DONE)
            return fail(error, QStringLiteral("The changes could not be saved"));
    }
    return true;
}

bool SqliteStore::remove(const ManagedObjectID &objectID, Error *error)
{
    const Table *entityTable = table(objectID.entity());
    if (!entityTable)
        return true;
    QStringList statements { QStringLiteral("DELETE FROM %1 WHERE \"_pk\" = ?").arg(quotedSqlName(entityTable->name)) };
    QSet<const JoinTable *> seen;
    for (const RelationshipDescription *relationship : objectID.entity()->relationships()) {
        bool reversed = false;
        const JoinTable *join = joinTable(*relationship, &reversed);
        if (!join || seen.contains(join))
            continue;
        seen.insert(join);
        statements << QStringLiteral("DELETE FROM %1 WHERE a_pk = ?1 OR b_pk = ?1").arg(quotedSqlName(join->name));
    }
    for (const QString &sql : std::as_const(statements)) {
        sqlite3_stmt *raw = prepare(sql, error);
        if (!raw)
            return false;
        Statement statement(raw);
        sqlite3_bind_int64(raw, 1, objectID.key());
        if (sqlite3_step(raw) != SQLITE_DONE)
            return fail(error, QStringLiteral("The changes could not be saved"));
    }
    return true;
}

bool SqliteStore::link(const RelationshipDescription &relationship, const ManagedObjectID &source,
                       const ManagedObjectID &destination, bool linked, Error *error)
{
    bool reversed = false;
    const JoinTable *join = joinTable(relationship, &reversed);
    if (!join)
        return true;
    const ManagedObjectID &a = reversed ? destination : source;
    const ManagedObjectID &b = reversed ? source : destination;
    const QString sql = linked ? QStringLiteral("INSERT OR IGNORE INTO %1 (a_pk, a_entity, b_pk, b_entity) "
                                                "VALUES (?, ?, ?, ?)")
                               : QStringLiteral("DELETE FROM %1 WHERE a_pk = ? AND b_pk = ?");
    sqlite3_stmt *raw = prepare(sql.arg(quotedSqlName(join->name)), error);
    if (!raw)
        return false;
    Statement statement(raw);
    const QByteArray aEntity = a.entity()->name().toUtf8();
    const QByteArray bEntity = b.entity()->name().toUtf8();
    if (linked) {
        sqlite3_bind_int64(raw, 1, a.key());
        sqlite3_bind_text(raw, 2, aEntity.constData(), int(aEntity.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(raw, 3, b.key());
        sqlite3_bind_text(raw, 4, bEntity.constData(), int(bEntity.size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_int64(raw, 1, a.key());
        sqlite3_bind_int64(raw, 2, b.key());
    }
    if (sqlite3_step(raw) != SQLITE_DONE)
        return fail(error, QStringLiteral("The changes could not be saved"));
    return true;
}

bool SqliteStore::backup(const QString &path, Error *error, const std::function<bool()> &betweenSteps)
{
    const QFileInfo destination(path);
    if (destination.exists() && destination.canonicalFilePath() == QFileInfo(m_path).canonicalFilePath())
        return Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::IO,
                          QStringLiteral("A store cannot be copied onto itself."), { { Error::kFilePathKey, path } });
    // Written beside the target and moved over it, so a failed copy never leaves a half store there.
    const QString temporary = path + QStringLiteral(".incomplete");
    QFile::remove(temporary);
    sqlite3 *target = nullptr;
    auto failCopy = [&](const QString &detail) {
        sqlite3_close(target);
        QFile::remove(temporary);
        return Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::IO,
                          QStringLiteral("The store could not be copied: %1.").arg(detail),
                          { { Error::kFilePathKey, path } });
    };
    if (sqlite3_open_v2(QFile::encodeName(temporary).constData(), &target,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr)
        != SQLITE_OK)
        return failCopy(target ? QString::fromUtf8(sqlite3_errmsg(target)) : QStringLiteral("out of memory"));
    sqlite3_backup *copy = sqlite3_backup_init(target, "main", m_db, "main");
    if (!copy)
        return failCopy(QString::fromUtf8(sqlite3_errmsg(target)));
    SteppedBackup steps(copy, kBackupPagesPerStep);
    int stepped = SQLITE_OK;
    bool goOn = true;
    while (goOn && (stepped = steps.step()) == SQLITE_OK)
        goOn = !betweenSteps || betweenSteps();
    sqlite3_backup_finish(copy);
    if (!goOn)
        return failCopy(QStringLiteral("the store went away while it was copied"));
    if (stepped != SQLITE_DONE)
        return failCopy(QString::fromUtf8(sqlite3_errstr(stepped)));
    if (sqlite3_exec(target, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return failCopy(QString::fromUtf8(sqlite3_errmsg(target)));
    sqlite3_close(target);
    target = nullptr;
    QFile::remove(path);
    if (!QFile::rename(temporary, path))
        return failCopy(QStringLiteral("the copy could not be moved into place"));
    return true;
}
