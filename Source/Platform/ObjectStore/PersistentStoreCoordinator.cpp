/*
 * Owns the one SqliteStore the contexts share and puts every use of it behind lock(); most methods
 * forward to the store under that guard and fail with NoStore when none is open. The store
 * identifier is copied aside under its own mutex, so URI parsing reads it without the store lock.
 * Read coordinators are further stores opened for reading on the same file, handed out from and
 * given back to a small kept pool that removePersistentStore empties. A separate counter with a
 * condition variable lets callers hold background writes while others wait until no hold is left.
 */
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include "Platform/ObjectStore/KeptSumsFile.h"
#include "Platform/ObjectStore/ObjectStoreError.h"
#include "Platform/ObjectStore/SaveRecordsFile.h"
#include "Platform/ObjectStore/SqlNames.h"
#include "Platform/ObjectStore/SqliteStore.h"

#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <thread>

const QString PersistentStoreCoordinator::kStoreUUIDKey = QStringLiteral("StoreUUID");
const QString PersistentStoreCoordinator::kModelVersionKey = QStringLiteral("ModelVersion");
const QString PersistentStoreCoordinator::kEntityVersionHashesKey = QStringLiteral("EntityVersionHashes");

namespace {

// Sets the NoStore error and returns what Error::set returns, so callers return the result as
// their own.
bool noStore(Error *error)
{
    return Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::NoStore, QStringLiteral("No store is open."));
}

} // namespace

// Kept through a shared pointer rather than in the coordinator itself, so each release function
// from holdBackgroundWrites keeps the counter alive even after the coordinator is gone.
struct PersistentStoreCoordinator::WriteHolds
{
    std::mutex mutex;
    std::condition_variable released;
    int held = 0;
};

PersistentStoreCoordinator::PersistentStoreCoordinator(ManagedObjectModelPtr model)
    : m_model(std::move(model))
    , m_writeHolds(std::make_shared<WriteHolds>())
{ }

PersistentStoreCoordinator::~PersistentStoreCoordinator() = default;

bool PersistentStoreCoordinator::addPersistentStore(const QString &path, Error *error, bool checkLater)
{
    auto guard = lock();
    // One store per coordinator: a second open is refused with CannotOpen, naming the path asked
    // for.
    if (m_store)
        return Error::set(error, ObjectStoreError::kDomain, ObjectStoreError::CannotOpen,
                          QStringLiteral("A store is already open."), { { Error::kFilePathKey, path } });
    // m_store stays null when opening fails; noteStoreIdentifier then records an empty identifier.
    m_store = SqliteStore::open(path, *m_model, error, checkLater);
    noteStoreIdentifier();
    return m_store != nullptr;
}

void PersistentStoreCoordinator::noteStoreIdentifier()
{
    // Guarded by m_identifierMutex rather than lock(), so storeIdentifier does not wait behind a
    // long operation that holds the store lock.
    const std::lock_guard guard(m_identifierMutex);
    m_storeIdentifier = m_store ? m_store->identifier() : QString();
}

void PersistentStoreCoordinator::removePersistentStore()
{
    auto guard = lock();
    // The kept readers are read stores on this file, so they go with it.
    m_keptReaders.clear();
    m_store.reset();
    noteStoreIdentifier();
}

bool PersistentStoreCoordinator::hasStore() const
{
    auto guard = lock();
    return m_store != nullptr;
}

QString PersistentStoreCoordinator::storePath() const
{
    auto guard = lock();
    return m_store ? m_store->path() : QString();
}

QString PersistentStoreCoordinator::storeIdentifier() const
{
    const std::lock_guard guard(m_identifierMutex);
    return m_storeIdentifier;
}

QVariantMap PersistentStoreCoordinator::metadata() const
{
    auto guard = lock();
    return m_store ? m_store->metadata() : QVariantMap();
}

bool PersistentStoreCoordinator::setSynchronousWrites(bool synchronous, Error *error)
{
    auto guard = lock();
    return m_store ? m_store->setSynchronous(synchronous, error) : noStore(error);
}

bool PersistentStoreCoordinator::deferIndexesOfEmptyTables(Error *error)
{
    auto guard = lock();
    // nullptr: the names of the dropped indexes are not wanted here.
    return m_store ? m_store->dropIndexesOfEmptyTables(nullptr, error) : noStore(error);
}

bool PersistentStoreCoordinator::makeMissingIndexes(const std::function<void(qsizetype, qsizetype)> &progress,
                                                    Error *error, std::chrono::milliseconds step,
                                                    const QStringList &entityNames)
{
    // The missing indexes are listed once under the lock; they are then made in batches, each
    // taking the lock anew, so other threads reach the store between batches.
    QStringList missing;
    {
        auto guard = lock();
        if (!m_store)
            return noStore(error);
        missing = m_store->missingIndexes(entityNames);
    }
    const qsizetype count = missing.size();
    if (progress && count > 0)
        progress(0, count);
    for (qsizetype made = 0; made < count;) {
        {
            auto guard = lock();
            if (!m_store)
                return noStore(error);
            // createIndexes works on the rest of the list for about `step` and reports how many it
            // made. Example: with 10 missing and 4 made, progress(4, 10) follows and the next call
            // starts at missing.mid(4). An empty result is a failure with the error already set.
            const std::optional<qsizetype> madeNow = m_store->createIndexes(missing.mid(made), step, error);
            if (!madeNow)
                return false;
            made += *madeNow;
        }
        // Called outside the lock, after the batch's guard has gone.
        if (progress)
            progress(made, count);
    }
    return true;
}

bool PersistentStoreCoordinator::setExclusiveLocking(bool exclusive, Error *error)
{
    auto guard = lock();
    return m_store ? m_store->setExclusiveLocking(exclusive, error) : noStore(error);
}

QVariantMap PersistentStoreCoordinator::mergedMetadata(QVariantMap metadata, const QVariantMap &values)
{
    // Keys the store manages itself (UUID, model version, entity hashes) cannot be set through
    // values; an invalid QVariant removes its key.
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        if (it.key() == kStoreUUIDKey || it.key() == kModelVersionKey || it.key() == kEntityVersionHashesKey)
            continue;
        if (it.value().isValid())
            metadata.insert(it.key(), it.value());
        else
            metadata.remove(it.key());
    }
    return metadata;
}

bool PersistentStoreCoordinator::setMetadata(const QVariantMap &values, Error *error)
{
    // Nothing removed, nothing appended: metadata alone is written in the same transaction as a
    // save-record update.
    return updateSaveRecords(0, {}, values, error);
}

void PersistentStoreCoordinator::setMetadataWithNextWrite(const QVariantMap &values)
{
    auto guard = lock();
    // Merged now against the current metadata; the store writes the result along with its next
    // write.
    if (m_store)
        m_store->keepMetadataForNextWrite(mergedMetadata(m_store->metadata(), values));
}

qint64 PersistentStoreCoordinator::nextObjectKey(Error *error) const
{
    auto guard = lock();
    if (!m_store) {
        noStore(error);
        return 0;
    }
    return m_store->nextKey(error);
}

bool PersistentStoreCoordinator::objectIDsFromKey(qint64 firstKey, std::vector<ManagedObjectID> *ids,
                                                  Error *error) const
{
    auto guard = lock();
    // ids is cleared first, so after a failure it holds the IDs read before the failing table.
    ids->clear();
    if (!m_store)
        return noStore(error);
    // One sequence for every table: the keys alone tell what was saved since, whatever its entity.
    for (const EntityDescription *entity : m_model->entities()) {
        if (entity->isAbstract())
            continue;
        // Example: with firstKey 5, key 5 in one table and key 6 in another are both read; the
        // sort below puts them back in the order the keys were handed out.
        const QString sql = QStringLiteral("SELECT \"_pk\" FROM %1 WHERE \"_pk\" >= ?1").arg(quotedSqlName(entity->name()));
        const bool read = m_store->query(sql, { firstKey },
                                         [&](sqlite3_stmt *statement) {
                                             ids->push_back(m_store->objectID(entity, sqlite3_column_int64(statement, 0)));
                                             return true;
                                         },
                                         error);
        if (!read)
            return false;
    }
    std::sort(ids->begin(), ids->end(),
              [](const ManagedObjectID &a, const ManagedObjectID &b) { return a.key() < b.key(); });
    return true;
}

bool PersistentStoreCoordinator::saveRecords(std::vector<SaveRecord> *records, Error *error, qint64 afterID,
                                             qint64 maxBytes) const
{
    auto guard = lock();
    records->clear();
    // records is cleared first and then filled with the records after afterID, up to maxBytes.
    return m_store ? SaveRecordsFile::read(*m_store, afterID, records, error, maxBytes) : noStore(error);
}

bool PersistentStoreCoordinator::updateSaveRecords(qint64 removeThroughID, const std::vector<SaveRecord> &append,
                                                   const QVariantMap &metadata, Error *error)
{
    auto guard = lock();
    if (!m_store)
        return noStore(error);
    // Removal, appends and metadata form one transaction: any failure rolls all of them back.
    if (!m_store->begin(error))
        return false;
    // Neither metadata nor save records are rows a kept sum reads: the file's figures stay readable.
    KeptSumsFile::carryStamp(*m_store);
    // A removeThroughID of 0 or less removes nothing. Appending stops at the first failure, which
    // also skips the metadata write and the commit.
    bool written = removeThroughID <= 0 || SaveRecordsFile::removeThrough(*m_store, removeThroughID, error);
    for (auto record = append.cbegin(); written && record != append.cend(); ++record) {
        qint64 id = 0;
        written = SaveRecordsFile::append(*m_store, record->owner, record->data, &id, error);
    }
    if (!written || !m_store->writeMetadata(mergedMetadata(m_store->metadata(), metadata), error)
        || !m_store->commit(error)) {
        m_store->rollback();
        return false;
    }
    return true;
}

QVariantMap PersistentStoreCoordinator::metadataForPersistentStore(const QString &path, Error *error)
{
    // Static: reads the metadata of a store file given by path, with no coordinator's store
    // involved.
    return SqliteStore::readMetadata(path, error);
}

bool PersistentStoreCoordinator::wasCheckedWhole() const
{
    auto guard = lock();
    return m_store && m_store->wasCheckedWhole();
}

void PersistentStoreCoordinator::noteCheckedWhole(quint32 counter)
{
    auto guard = lock();
    if (m_store)
        m_store->noteCheckedWhole(counter);
}

// With no store open, the callback runs at once, while the lock is still held.
void PersistentStoreCoordinator::startIntegrityCheck(std::function<void()> done)
{
    auto guard = lock();
    if (m_store)
        m_store->startIntegrityCheck(std::move(done));
    else if (done)
        done();
}

std::shared_ptr<StoreIntegrityCheck> PersistentStoreCoordinator::pendingIntegrityCheck()
{
    auto guard = lock();
    return m_store ? m_store->pendingIntegrityCheck() : nullptr;
}

bool PersistentStoreCoordinator::checksUncleanFile() const
{
    auto guard = lock();
    return m_store && m_store->checksUncleanFile();
}

bool PersistentStoreCoordinator::copyStore(const QString &path, Error *error)
{
    auto guard = lock();
    if (!m_store)
        return noStore(error);
    // A large store copies for seconds: the contexts' reads and saves come between the copy's steps, not
    // after it (the window's among them). The pause lets a thread waiting for the lock take it.
    const SqliteStore *copied = m_store.get();
    // Runs between backup steps: it lets go of the lock for 2 ms, takes it back, and lets the copy
    // go on only while the store it started on is still the open one, so removing that store ends
    // the copy.
    return m_store->backup(path, error, [this, &guard, copied] {
        guard.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        guard.lock();
        return m_store.get() == copied;
    });
}

ManagedObjectID PersistentStoreCoordinator::managedObjectIDForURIRepresentation(const QString &uri) const
{
    // x-ambrel://<store uuid>/<Entity>/p<key>
    const QUrl url(uri, QUrl::StrictMode);
    // The scheme must be ManagedObjectID::kScheme and the host the current store identifier; the
    // path must hold an entity name and then a kind letter with a positive key.
    if (!url.isValid() || url.scheme() != ManagedObjectID::kScheme)
        return {};
    const QString identifier = storeIdentifier();
    // QUrl gives the host in lower case, so it is compared with the identifier without regard to
    // case.
    if (identifier.isEmpty() || url.host().compare(identifier, Qt::CaseInsensitive) != 0)
        return {};
    const QStringList parts = url.path().split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Example: path /Client/p42 splits into Client and p42; the first character gives the kind and
    // the rest the key, 42.
    if (parts.size() != 2 || parts[1].size() < 2)
        return {};
    const EntityDescription *entity = m_model->entity(parts[0]);
    const QChar kind = parts[1].front();
    bool ok = false;
    const qint64 key = parts[1].mid(1).toLongLong(&ok);
    // Abstract entities, keys that are not positive and kinds other than p or t give an empty ID;
    // for the rest, the kind becomes the last argument, true only for t.
    if (!entity || entity->isAbstract() || !ok || key <= 0 || (kind != QLatin1Char('p') && kind != QLatin1Char('t')))
        return {};
    return ManagedObjectID(entity, identifier, key, kind == QLatin1Char('t'));
}

std::shared_ptr<PersistentStoreCoordinator> PersistentStoreCoordinator::makeReadCoordinator(Error *error) const
{
    auto guard = lock();
    if (!m_store) {
        noStore(error);
        return nullptr;
    }
    std::unique_ptr<SqliteStore> store = SqliteStore::openForReading(*m_store, error);
    if (!store)
        return nullptr;
    // The reader shares this coordinator's model but holds the store opened for reading, along
    // with its identifier.
    auto reader = std::make_shared<PersistentStoreCoordinator>(m_model);
    reader->m_store = std::move(store);
    reader->noteStoreIdentifier();
    return reader;
}

std::shared_ptr<PersistentStoreCoordinator> PersistentStoreCoordinator::takeReadCoordinator(Error *error)
{
    auto guard = lock();
    // With no store, or an empty pool, a new reader is made; otherwise the reader given back most
    // recently is taken from the back.
    if (!m_store || m_keptReaders.empty())
        return makeReadCoordinator(error);
    std::shared_ptr<PersistentStoreCoordinator> reader = std::move(m_keptReaders.back());
    m_keptReaders.pop_back();
    return reader;
}

void PersistentStoreCoordinator::giveBackReadCoordinator(std::shared_ptr<PersistentStoreCoordinator> reader)
{
    auto guard = lock();
    // A reader is kept only while a store is open and fewer than kKeptReaders are kept; any other
    // is dropped with its last shared pointer.
    if (reader && m_store && m_keptReaders.size() < kKeptReaders)
        m_keptReaders.push_back(std::move(reader));
}

std::pair<qint64, qint64> PersistentStoreCoordinator::readMark() const
{
    auto guard = lock();
    // -1, -1 when no store is open.
    return m_store ? m_store->readMark() : std::pair<qint64, qint64>(-1, -1);
}

std::shared_ptr<void> PersistentStoreCoordinator::holdBackgroundWrites()
{
    std::shared_ptr<WriteHolds> holds = m_writeHolds;
    {
        std::lock_guard lock(holds->mutex);
        ++holds->held;
    }
    // The returned pointer holds nothing; its deleter runs when the last copy goes, lowering the
    // count and waking every waiter.
    return std::shared_ptr<void>(nullptr, [holds](void *) {
        {
            std::lock_guard lock(holds->mutex);
            --holds->held;
        }
        holds->released.notify_all();
    });
}

bool PersistentStoreCoordinator::waitWhileBackgroundWritesAreHeld(std::chrono::milliseconds longest) const
{
    std::unique_lock lock(m_writeHolds->mutex);
    // False when `longest` passes with holds still left; the predicate also covers spurious
    // wake-ups.
    return m_writeHolds->released.wait_for(lock, longest, [this] { return m_writeHolds->held == 0; });
}
