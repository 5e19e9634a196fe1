#include "Sync/Exchange/SPSyncAdapter.h"

#include "Platform/Core/Assert.h"
#include "Platform/Foundation/StringTables.h"
#include "Sync/SPSyncError.h"
#include "Sync/SyncLog.h"

#include <algorithm>
#include <vector>

namespace {

const QString kAdapterErrorDomain = QStringLiteral("Sync");

bool syncError(Error *error, const QString &text)
{
    return Error::set(error, kAdapterErrorDomain, 0, text);
}

// What each device's newest known iteration is, by short id: the dependent keys and, above 0, the key.
QHash<QString, qint64> knownTable(const SPIterationInfo &info)
{
    QHash<QString, qint64> table;
    for (const SPIterationKey &key : info.dependentKeys())
        table[key.deviceShortID()] = std::max(table.value(key.deviceShortID()), key.iteration());
    if (info.key().iteration() > 0)
        table[info.key().deviceShortID()] = std::max(table.value(info.key().deviceShortID()), info.key().iteration());
    return table;
}

} // namespace

std::optional<SPDevice> SPSyncAdapter::registerDeviceWithUniqueID(const QString &uniqueID, double databaseVersion,
                                                                  Error *error)
{
    AMBREL_ASSERT(!uniqueID.isEmpty(), "A device registers with its unique id");
    if (const std::optional<SPDevice> known = deviceByUniqueID(uniqueID)) {
        m_registeredDevice = known;
        return known;
    }
    if (!SPDevice::isValidUniqueID(uniqueID)) {
        syncError(error, localizedAppString(QStringLiteral("The device id “%1” cannot name a sync folder.")).arg(uniqueID));
        return std::nullopt;
    }
    const QString shortID = freeShortID();
    if (shortID.isEmpty()) {
        syncError(error, localizedAppString(QStringLiteral("This database is shared by too many devices to add another.")));
        return std::nullopt;
    }
    const SPDevice device(uniqueID, shortID, SPDevice::orderForShortID(shortID), databaseVersion);
    if (!saveDevice(device, SPIterationInfo(SPIterationKey(shortID, 0)), 0, error))
        return std::nullopt;
    addDevice(device);
    m_registeredDevice = device;
    return device;
}

QString SPSyncAdapter::freeShortID(const QString &spread) const
{
    // The next letter after the known devices (or, spread, from a letter of its own), skipping any a
    // device already uses whose file has not arrived here: one short id must never name two devices.
    const QSet<QString> used = shortIDsInUse();
    const int first = spread.isEmpty() ? int(m_devicesByUniqueID.size()) : int(qHash(spread, 0) % kMaxDevices);
    for (int step = 0; step < kMaxDevices; ++step) {
        const int code = 65 + (first + step) % kMaxDevices;
        if ((spread.isEmpty() && first + step >= kMaxDevices) || used.contains(QString(QChar(code))))
            continue;
        return QString(QChar(code));
    }
    return {};
}

void SPSyncAdapter::replaceDevice(const SPDevice &device)
{
    m_devicesByUniqueID.insert(device.uniqueID(), device);
    if (m_registeredDevice && m_registeredDevice->uniqueID() == device.uniqueID())
        m_registeredDevice = device;
}

void SPSyncAdapter::addDevice(const SPDevice &device)
{
    if (device.uniqueID().isEmpty() || m_devicesByUniqueID.contains(device.uniqueID()))
        return;
    m_devicesByUniqueID.insert(device.uniqueID(), device);
}

std::optional<SPDevice> SPSyncAdapter::deviceByUniqueID(const QString &uniqueID) const
{
    const auto found = m_devicesByUniqueID.constFind(uniqueID);
    return found == m_devicesByUniqueID.cend() ? std::nullopt : std::optional<SPDevice>(found.value());
}

std::optional<SPDevice> SPSyncAdapter::deviceByShortID(const QString &shortID) const
{
    QList<SPDevice> all = devices();
    std::sort(all.begin(), all.end(), [](const SPDevice &a, const SPDevice &b) { return a.uniqueID() < b.uniqueID(); });
    for (const SPDevice &device : std::as_const(all)) {
        if (device.shortID() == shortID)
            return device;
    }
    return std::nullopt;
}

QList<SPIterationKey> SPSyncAdapter::latestIterationKeys() const
{
    QList<SPIterationKey> keys;
    for (const SPDevice &device : m_devicesByUniqueID) {
        const SPIterationInfo info = iterationInfoForDevice(device);
        if (!info.isNull())
            keys.append(info.key());
    }
    std::sort(keys.begin(), keys.end());
    return keys;
}

QSet<QString> SPSyncAdapter::shortIDsInUse() const
{
    QSet<QString> used;
    for (const SPDevice &device : m_devicesByUniqueID)
        used.insert(device.shortID());
    return used;
}

QString SPSyncAdapter::devicesProblem() const
{
    return {};
}

bool SPSyncAdapter::incomingChangeSet(SPIncomingChanges *incoming, Error *error)
{
    AMBREL_ASSERT(m_registeredDevice, "A device must be registered before it syncs");
    return incomingChangeSetForDevice(*m_registeredDevice, incoming, error);
}

bool SPSyncAdapter::incomingChangeSetForDevice(const SPDevice &device, SPIncomingChanges *incoming, Error *error)
{
    if (const QString problem = devicesProblem(); !problem.isEmpty())
        return Error::set(error, kAdapterErrorDomain, SPSyncError::ShortIDClash, problem);
    const std::optional<double> ours = device.version();
    for (const SPDevice &other : m_devicesByUniqueID) {
        if (ours && other.version() && *other.version() > *ours)
            return syncError(error, localizedAppString(QStringLiteral("Another device (%1) uses a newer version of "
                                                                      "this database. Update $AppName to sync with it."))
                                        .arg(other.uniqueID()));
    }
    SPIncomingChanges result;
    result.clock = clockForDevice(device);
    QHash<QString, qint64> heldBefore;
    result.takenIn = trace(device, &result.dependentKeys, &result.changes, &result.clock, &heldBefore, &result.more);
    if (result.changes.hasChanges()) {
        SPStampedChangeSet held;
        if (!heldChangesConcurrentWith(result.takenIn, heldBefore, &held, error))
            return false;
        result.changes.dropChangesOutrankedBy(held, m_objectIsHere);
        if (m_betweenChangeFiles)
            m_betweenChangeFiles();
    }
    *incoming = std::move(result);
    return true;
}

QList<SPIterationKey> SPSyncAdapter::traceIncomingIterationKeysForDevice(const SPDevice &device,
                                                                        QList<SPIterationKey> *dependentKeys)
{
    return trace(device, dependentKeys, nullptr, nullptr, nullptr);
}

QList<SPIterationKey> SPSyncAdapter::trace(const SPDevice &device, QList<SPIterationKey> *dependentKeys,
                                           SPStampedChangeSet *merged, qint64 *clock,
                                           QHash<QString, qint64> *heldBefore, bool *more)
{
    qint64 takenObjects = 0;
    if (more)
        *more = false;
    QHash<QString, qint64> table = knownTable(iterationInfoForDevice(device));
    const bool registered = m_registeredDevice && m_registeredDevice->uniqueID() == device.uniqueID();
    if (registered && m_heldKeys) {
        table.clear();
        for (const SPIterationKey &key : *m_heldKeys)
            table[key.deviceShortID()] = std::max(table.value(key.deviceShortID()), key.iteration());
    }
    if (heldBefore)
        *heldBefore = table;
    const auto isKnown = [&table](const SPIterationKey &key) {
        return key.iteration() <= table.value(key.deviceShortID());
    };

    // Depth-first, without recursion: a device away for long has chains of thousands of iterations.
    enum class State { Visiting, Done, Failed };
    QHash<SPIterationKey, State> states;
    QList<SPIterationKey> result;
    struct Frame
    {
        SPIterationKey key;
        QList<SPIterationKey> prerequisites; // filled when the frame is expanded
        bool expanded = false;
    };
    const auto prerequisitesOf = [](const SPIterationKey &key, const SPIterationInfo &info) {
        QList<SPIterationKey> prerequisites;
        // The device's previous iteration always comes first, so a series is never taken in with a gap.
        if (key.iteration() > 1)
            prerequisites.append(SPIterationKey(key.deviceShortID(), key.iteration() - 1));
        prerequisites += info.dependentKeys();
        return prerequisites;
    };

    for (const SPIterationKey &latest : latestIterationKeys()) {
        // The device's own iterations only when its store lost some (restored from a backup).
        if (latest.deviceShortID() == device.shortID() && isKnown(latest))
            continue;
        std::vector<Frame> stack;
        stack.push_back({ latest, {}, false });
        while (!stack.empty()) {
            Frame &frame = stack.back();
            const SPIterationKey key = frame.key;
            if (isKnown(key) || (states.contains(key) && !frame.expanded)) {
                stack.pop_back();
                continue;
            }
            if (!frame.expanded) {
                const std::optional<SPIterationInfo> info = iterationInfoForKey(key);
                if (!info && key.deviceShortID() == device.shortID()) {
                    // An iteration of this device whose file is gone (a restored package): nowhere to
                    // take it from; what depends on it must not wait for it forever.
                    SyncLog::warning(QStringLiteral("Warning: %1, an iteration of this device, cannot be found; "
                                                    "its changes are not taken in again")
                                         .arg(key.stringRepresentation()));
                    states.insert(key, State::Done);
                    table[key.deviceShortID()] = std::max(table.value(key.deviceShortID()), key.iteration());
                    stack.pop_back();
                    continue;
                }
                if (!info) {
                    states.insert(key, State::Failed);
                    stack.pop_back();
                    continue;
                }
                states.insert(key, State::Visiting);
                frame.expanded = true;
                frame.prerequisites = prerequisitesOf(key, *info);
                const QList<SPIterationKey> prerequisites = frame.prerequisites;
                for (const SPIterationKey &prerequisite : prerequisites) {
                    if (!isKnown(prerequisite) && !states.contains(prerequisite))
                        stack.push_back({ prerequisite, {}, false });
                }
                continue;
            }
            // Every prerequisite has been dealt with: take the iteration in if they all were.
            bool ready = true;
            for (const SPIterationKey &prerequisite : std::as_const(frame.prerequisites)) {
                if (!isKnown(prerequisite) && states.value(prerequisite) != State::Done)
                    ready = false;
            }
            if (ready && merged && !result.isEmpty() && takenObjects >= m_incomingObjectLimit) {
                // Enough for one sync: this one and what depends on it come with the next.
                if (more)
                    *more = true;
                ready = false;
            }
            std::optional<SPStoredChangeSet> stored;
            if (ready) {
                stored = changeSetForKey(key);
                ready = stored.has_value();
            }
            if (!ready) {
                states.insert(key, State::Failed);
                stack.pop_back();
                continue;
            }
            states.insert(key, State::Done);
            table[key.deviceShortID()] = std::max(table.value(key.deviceShortID()), key.iteration());
            if (merged) {
                merged->merge(stored->changeSet, { stored->counter, key.deviceShortID() });
                const SPChangeSet &changes = stored->changeSet;
                takenObjects += changes.insertedObjects().size() + changes.updatedObjects().size()
                    + changes.deletedObjects().size();
            }
            if (clock)
                *clock = std::max(*clock, stored->counter);
            result.append(key);
            stack.pop_back();
            if (merged && m_betweenChangeFiles)
                m_betweenChangeFiles();
        }
    }

    if (dependentKeys) {
        dependentKeys->clear();
        for (auto it = table.cbegin(); it != table.cend(); ++it) {
            if (it.value() > 0)
                dependentKeys->append(SPIterationKey(it.key(), it.value()));
        }
        std::sort(dependentKeys->begin(), dependentKeys->end());
    }
    return result;
}

bool SPSyncAdapter::heldChangesConcurrentWith(const QList<SPIterationKey> &takenIn,
                                              const QHash<QString, qint64> &heldBefore, SPStampedChangeSet *held,
                                              Error *error)
{
    // Of each device, the iterations held here that the least informed taken-in iteration had not seen.
    QHash<QString, qint64> seenByAll = heldBefore;
    for (const SPIterationKey &key : takenIn) {
        const std::optional<SPIterationInfo> info = iterationInfoForKey(key);
        QHash<QString, qint64> seen = info ? knownTable(*info) : QHash<QString, qint64>();
        seen[key.deviceShortID()] = std::max(seen.value(key.deviceShortID()), key.iteration());
        for (auto it = seenByAll.begin(); it != seenByAll.end(); ++it)
            it.value() = std::min(it.value(), seen.value(it.key()));
    }
    for (auto it = heldBefore.cbegin(); it != heldBefore.cend(); ++it) {
        for (qint64 iteration = seenByAll.value(it.key()) + 1; iteration <= it.value(); ++iteration) {
            const SPIterationKey key(it.key(), iteration);
            const std::optional<SPStoredChangeSet> stored = changeSetForKey(key);
            // A file its device removed once every device had taken it in is not needed: whatever comes in
            // now was pushed after its device saw it, or so long before that the grace period is over. Not
            // so the files of a device whose device file cannot be read now (a service still writing it):
            // they are here but not listed, and an older value would win over what they hold.
            if (!stored && !iterationInfoForKey(key)) {
                if (deviceByShortID(key.deviceShortID()) || !shortIDsInUse().contains(key.deviceShortID())) {
                    SyncLog::info(QStringLiteral("%1 was removed after every device took it in").arg(key.stringRepresentation()));
                    continue;
                }
            }
            // Deciding without them could let an older value overwrite a newer one for good: the sync
            // stops and tries again (the file may be on its way back, or readable once a service is done).
            if (!stored)
                return Error::set(
                    error, kAdapterErrorDomain, SPSyncError::Unreadable,
                    localizedAppString(QStringLiteral("The changes of %1, which this device holds, cannot be "
                                                      "read to settle what other devices changed at the "
                                                      "same time. Sync waits until they can be read."))
                        .arg(key.stringRepresentation()));
            held->merge(stored->changeSet, { stored->counter, key.deviceShortID() });
            if (m_betweenChangeFiles)
                m_betweenChangeFiles();
        }
    }
    return true;
}

std::optional<SPIterationInfo> SPSyncAdapter::pushIterationWithDependentKeys(const QList<SPIterationKey> &dependentKeys,
                                                                             const SPChangeSet *changeSet, qint64 clock,
                                                                             Error *error, const WillWriteChangeFile &willWrite,
                                                                             qint64 savedAt)
{
    AMBREL_ASSERT(m_registeredDevice, "A device must be registered before it pushes");
    return pushIterationForDevice(*m_registeredDevice, dependentKeys, changeSet, clock, error, willWrite, savedAt);
}

qint64 SPSyncAdapter::lastPushedCounter(const SPDevice &device)
{
    const SPIterationKey key = iterationInfoForDevice(device).key();
    if (key.iteration() <= 0)
        return 0;
    if (m_lastPushed.first == key)
        return m_lastPushed.second;
    // Unreadable (or an iteration without changes): nothing it pushed was stamped above its clock.
    const std::optional<SPStoredChangeSet> stored = changeSetForKey(key);
    m_lastPushed = { key, stored ? stored->counter : clockForDevice(device) };
    return m_lastPushed.second;
}

std::optional<SPIterationInfo> SPSyncAdapter::pushIterationForDevice(const SPDevice &device,
                                                                     const QList<SPIterationKey> &dependentKeys,
                                                                     const SPChangeSet *changeSet, qint64 clock,
                                                                     Error *error, const WillWriteChangeFile &willWrite,
                                                                     qint64 savedAt)
{
    const SPIterationInfo current = iterationInfoForDevice(device);
    const qint64 known = std::max(clockForDevice(device), clock);
    SPIterationInfo next;
    qint64 newClock = known;
    if (changeSet && changeSet->hasChanges()) {
        next = current.iterationInfoByPromotingWithDependencyKeys(dependentKeys);
        // Above every iteration of this short id the store holds, too: a store taken to a new package
        // (a database saved as a new one) holds numbers of the old one, and a device that copies it would
        // take a push numbered at or below them for one it holds.
        qint64 held = 0;
        for (const SPIterationKey &key : dependentKeys) {
            if (key.deviceShortID() == device.shortID())
                held = std::max(held, key.iteration());
        }
        if (held >= next.key().iteration())
            next = SPIterationInfo(SPIterationKey(device.shortID(), held + 1), dependentKeys);
        const qint64 floor = std::max(lastPushedCounter(device) + 1, savedAt);
        const qint64 counter = savedAt > 0 && changeSet->deletedObjects().isEmpty() ? floor : std::max(floor, known + 1);
        newClock = std::max(known, counter);
        if (willWrite && !willWrite(next, error))
            return std::nullopt;
        // The change file first: a device file never names an iteration whose changes are not written.
        if (!saveChangeSet(*changeSet, next, counter, error))
            return std::nullopt;
        m_lastPushed = { next.key(), counter };
        if (m_didWriteChangeFile)
            m_didWriteChangeFile(next);
    } else {
        next = SPIterationInfo(current.key(), dependentKeys);
    }
    if ((next != current || newClock != clockForDevice(device) || deviceFileIsBehind(device))
        && !saveDevice(device, next, newClock, error))
        return std::nullopt;
    return next;
}
