#include "Sync/Simulation/SyncSimulation.h"

#include "Sync/SyncTestSupport.h"

#include "Model/Base/SPManagedObject.h"
#include "Platform/ObjectStore/AttributeDescription.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/RelationshipDescription.h"
#include "Platform/Foundation/Decimal.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QTemporaryDir>

#include <memory>
#include <vector>

namespace {

// Each device's package on a disk of its own this large, filled now and then for a sync.
constexpr qint64 kDiskBytes = 64 * 1024 * 1024;
// Files are delivered this many steps late at most.
constexpr int kMaxDelay = 12;
// Rounds of sync and delivery allowed for quiescence.
constexpr int kQuiescenceRounds = 12;
constexpr int kFollowUpSyncs = 200;

struct Delivery
{
    int due = 0;
    int target = 0;
    QString relativePath;
    QByteArray content;
    bool partial = false; // half the bytes, the whole file follows later
    bool damaged = false; // as many bytes of garbage, the whole file follows later
};

struct Edit
{
    QString objectID;
    QString key;
    QString value;
    QString prior; // what the device saw before it edited
    int device = 0;
    int act = 0; // the device's action it was saved in, counted over all devices
};

// An acknowledged deletion that was not undone at once.
struct Deletion
{
    QString objectID;
    int device = 0;
    int act = 0;
};

class Simulation
{
public:
    explicit Simulation(const SyncSimulationOptions &options)
        : m_options(options)
        , m_random(options.seed)
        , m_diskRandom(options.seed ^ 0x5eedd15cU)
    { }

    SyncSimulationResult run();

private:
    QString packageOf(int index) const;
    QString deviceIDOf(int index) const { return QStringLiteral("DEVICE-%1").arg(index); }
    SyncDevice &device(int index) { return *m_devices[std::size_t(index)]; }
    int pick(int bound) { return bound <= 0 ? 0 : int(m_random.bounded(quint32(bound))); }
    QString token() { return QStringLiteral("v%1-%2").arg(m_options.seed).arg(++m_tokens); }

    void join(int index);
    void act(int index);
    // An object deleted and brought back with the values it had, as an undo of the deletion does.
    void undoDeletion(SyncDevice &on, const QString &entity, const QVariantMap &values);
    // One sync under a fault: stopped right after a change file is in place, the package folder gone,
    // or no sync file writable. The sync may fail; nothing may be lost.
    void syncUnderFault(int index);
    QList<ManagedObject *> objects(SyncDevice &on, const QString &entity);
    void syncDevice(int index);
    // With faults, now and then: the device's disk full (a little room left or none) for one sync.
    bool fillDiskForASync(int index);
    // Queues what the device wrote since the last look for every other device.
    void collectWrites(int index, bool faults);
    void deliverDue(bool everything);
    void write(const QString &path, const QByteArray &content);
    void quiesce();
    void check();

    SyncSimulationOptions m_options;
    QRandomGenerator m_random;
    // Its own sequence, so that a seed runs the same steps as before full disks were among the faults.
    QRandomGenerator m_diskRandom;
    QTemporaryDir m_root;
    std::vector<std::unique_ptr<SmallDisk>> m_disks; // by device; mounted where the system lets it
    std::vector<std::unique_ptr<SyncDevice>> m_devices;
    QHash<QString, QByteArray> m_seen; // package-relative path of a device's own file -> content hash
    std::vector<Delivery> m_queue;
    QList<Edit> m_edits;
    QList<Deletion> m_deletions;
    int m_acts = 0;
    QSet<QString> m_deleted; // acknowledged deletions
    QSet<QString> m_inserted;
    QHash<QString, QString> m_parents; // line item -> its document, whose deletion takes the line along
    int m_step = 0;
    int m_tokens = 0;
    std::unique_ptr<DecisionRecorder> m_recorder;
    SyncSimulationResult m_result;
};

void Simulation::write(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(content);
        file.commit();
    }
}

QString Simulation::packageOf(int index) const
{
    const SmallDisk *disk = std::size_t(index) < m_disks.size() ? m_disks[std::size_t(index)].get() : nullptr;
    return disk && disk->isMounted() ? disk->path() + QStringLiteral("/Shop.ambreldb3")
                                     : m_root.filePath(QStringLiteral("P%1/Shop.ambreldb3").arg(index));
}

void Simulation::join(int index)
{
    if (m_options.faults)
        m_disks.push_back(std::make_unique<SmallDisk>(kDiskBytes));
    // A new device gets the package as the service delivered it to the first device.
    if (index > 0) {
        const QString from = packageOf(0);
        QDirIterator it(from, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            const QString relative = QDir(from).relativeFilePath(path);
            if (relative.endsWith(QLatin1String(".lock")))
                continue;
            QFile source(path);
            if (source.open(QIODevice::ReadOnly))
                write(packageOf(index) + QLatin1Char('/') + relative, source.readAll());
        }
    }
    m_devices.push_back(std::make_unique<SyncDevice>(packageOf(index), deviceIDOf(index)));
    device(index).setPartBytes(m_options.partBytes);
    device(index).setIncomingObjectLimit(m_options.incomingObjects);
    device(index).setEventsBetweenParts(false);
    Error error;
    if (!device(index).open(&error))
        m_result.failures.append(QStringLiteral("device %1 did not open: %2").arg(index).arg(error.toString()));
}

QList<ManagedObject *> Simulation::objects(SyncDevice &on, const QString &entity)
{
    return on.context().executeFetchRequest(FetchRequest(entity));
}

void Simulation::act(int index)
{
    ++m_acts;
    SyncDevice &on = device(index);
    const QList<ManagedObject *> clients = objects(on, QStringLiteral("Client"));
    const QList<ManagedObject *> entries = objects(on, QStringLiteral("Entry"));
    const QList<ManagedObject *> lines = objects(on, QStringLiteral("LineItem"));
    const auto edit = [&](ManagedObject *object, const QString &key) {
        const QString value = token();
        m_edits.append({ SPManagedObject::uniqueIDOfObject(object), key, value, object->valueForKey(key).toString(), index, m_acts });
        object->setValueForKey(value, key);
    };
    const int choice = pick(100);
    if (choice < 12 || clients.isEmpty()) {
        ManagedObject *client = on.insert(QStringLiteral("Client"), { { QStringLiteral("company"), token() } });
        m_inserted.insert(SPManagedObject::uniqueIDOfObject(client));
    } else if (choice < 26 || entries.isEmpty()) {
        ManagedObject *entry = on.insert(QStringLiteral("Entry"),
                                         { { QStringLiteral("subject"), token() },
                                           { QStringLiteral("client"), clients[pick(int(clients.size()))]->toVariant() } });
        m_inserted.insert(SPManagedObject::uniqueIDOfObject(entry));
    } else if (choice < 45) {
        ManagedObject *line = on.insert(QStringLiteral("LineItem"),
                                        { { QStringLiteral("title"), token() },
                                          { QStringLiteral("price"), QVariant::fromValue(Decimal(pick(10000)) / Decimal(100)) },
                                          { QStringLiteral("entry"), entries[pick(int(entries.size()))]->toVariant() } });
        m_inserted.insert(SPManagedObject::uniqueIDOfObject(line));
        m_parents.insert(SPManagedObject::uniqueIDOfObject(line),
                         SPManagedObject::uniqueIDOfObject(line->relatedObject(QStringLiteral("entry"))));
    } else if (choice < 58) {
        edit(clients[pick(int(clients.size()))], QStringLiteral("company"));
    } else if (choice < 72) {
        edit(entries[pick(int(entries.size()))], QStringLiteral("subject"));
    } else if (choice < 86 && !lines.isEmpty()) {
        edit(lines[pick(int(lines.size()))], QStringLiteral("title"));
    } else {
        ManagedObject *gone = choice < 94 && !lines.isEmpty() ? lines[pick(int(lines.size()))]
            : choice < 98                                   ? entries[pick(int(entries.size()))]
                                                            : clients[pick(int(clients.size()))];
        const QString entity = gone->entity().name();
        QVariantMap values;
        for (const AttributeDescription *attribute : gone->entity().attributes()) {
            if (!attribute->transient)
                values.insert(attribute->name, gone->valueForKey(attribute->name));
        }
        for (const RelationshipDescription *relationship : gone->entity().relationships()) {
            if (!relationship->toMany)
                values.insert(relationship->name, gone->valueForKey(relationship->name));
        }
        const QString goneID = SPManagedObject::uniqueIDOfObject(gone);
        m_deleted.insert(goneID);
        on.context().deleteObject(gone);
        Error error;
        if (!on.context().save(&error))
            m_result.failures.append(QStringLiteral("a save failed: %1").arg(error.toString()));
        if (m_options.faults && pick(3) == 0)
            undoDeletion(on, entity, values);
        else
            m_deletions.append({ goneID, index, m_acts });
        return;
    }
    Error error;
    if (!on.context().save(&error))
        m_result.failures.append(QStringLiteral("a save failed: %1").arg(error.toString()));
}

void Simulation::undoDeletion(SyncDevice &on, const QString &entity, const QVariantMap &values)
{
    ManagedObject *back = on.context().insertNewObject(entity);
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        // A related object deleted since (the document of a line) is not brought back with it.
        const ManagedObject *related = ManagedObject::fromVariant(it.value());
        if (related && (!related->isValid() || related->isDeleted()))
            continue;
        back->setValueForKey(it.value(), it.key());
    }
    Error error;
    if (!on.context().save(&error))
        m_result.failures.append(QStringLiteral("an undone deletion was not saved: %1").arg(error.toString()));
}

void Simulation::syncUnderFault(int index)
{
    ++m_result.syncs;
    SyncDevice &on = device(index);
    const QString package = packageOf(index);
    switch (pick(3)) {
    case 0: {
        // Stopped right after a change file is renamed into place: the store records nothing more.
        on.engine().syncDataSource()->setDidWriteChangeFile(
            [&on](const SPIterationInfo &) { refuseInserts(on.storePath(), QStringLiteral("ambrel_metadata")); });
        on.sync();
        on.kill();
        refuseInserts(on.storePath(), QString());
        break;
    }
    case 1: {
        // The share unmounted: its bare mount point stands in its place.
        const QString away = package + QStringLiteral(".away");
        QDir().rename(package, away);
        QDir().mkdir(package);
        if (on.sync())
            m_result.failures.append(QStringLiteral("device %1 synced with its folder gone").arg(index));
        if (!QDir(package).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            m_result.failures.append(QStringLiteral("device %1 wrote into the bare mount point").arg(index));
        QDir(package).removeRecursively();
        QDir().rename(away, package);
        break;
    }
    default: {
        // No sync file can be written (as on a full disk): the devices folder is a file.
        const QString devices = package + QStringLiteral("/Devices");
        const QString kept = devices + QStringLiteral(".kept");
        QDir().rename(devices, kept);
        QFile blocker(devices);
        if (blocker.open(QIODevice::WriteOnly))
            blocker.close();
        on.sync();
        QFile::remove(devices);
        QDir().rename(kept, devices);
        break;
    }
    }
    if (!on.isOpen()) {
        Error error;
        if (!on.open(&error))
            m_result.failures.append(QStringLiteral("device %1 did not reopen: %2").arg(index).arg(error.toString()));
    }
    collectWrites(index, true);
}

bool Simulation::fillDiskForASync(int index)
{
    SmallDisk *disk = std::size_t(index) < m_disks.size() ? m_disks[std::size_t(index)].get() : nullptr;
    if (!disk || !disk->isMounted() || m_diskRandom.bounded(8) != 0)
        return false;
    disk->fill(qint64(m_diskRandom.bounded(12)) * 4096);
    ++m_result.fullDiskSyncs;
    return true;
}

void Simulation::syncDevice(int index)
{
    ++m_result.syncs;
    const bool full = fillDiskForASync(index);
    // A stall (two devices that joined at once waiting for each other to move, a full disk) clears by
    // itself.
    if (!device(index).sync() && !SPSyncManager::isStall(device(index).lastError()))
        m_result.failures.append(QStringLiteral("device %1%2: %3")
                                     .arg(index)
                                     .arg(full ? QStringLiteral(" (disk full)") : QString())
                                     .arg(device(index).lastError().toString()));
    if (full)
        m_disks[std::size_t(index)]->empty();
    collectWrites(index, true);
}

void Simulation::collectWrites(int index, bool faults)
{
    const QString package = packageOf(index);
    QStringList own { QStringLiteral("Devices/%1.device").arg(deviceIDOf(index)) };
    QDirIterator it(package + QStringLiteral("/Changes/") + deviceIDOf(index), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        own.append(QDir(package).relativeFilePath(it.next()));
    for (const QString &relative : std::as_const(own)) {
        QFile file(package + QLatin1Char('/') + relative);
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QByteArray content = file.readAll();
        const QByteArray hash = QCryptographicHash::hash(content, QCryptographicHash::Sha1);
        const QString seenKey = QString::number(index) + QLatin1Char(':') + relative;
        if (m_seen.value(seenKey) == hash)
            continue;
        m_seen.insert(seenKey, hash);
        for (int target = 0; target < int(m_devices.size()); ++target) {
            if (target == index)
                continue;
            const int due = m_step + (faults ? pick(kMaxDelay) : 0);
            if (faults && pick(6) == 0)
                m_queue.push_back({ due, target, relative, content, true });
            if (faults && m_options.faults && pick(10) == 0)
                m_queue.push_back({ due, target, relative, content, false, true });
            m_queue.push_back({ due + (faults ? pick(3) : 0), target, relative, content, false });
            // A conflict copy beside the file, as sync services leave when two writes meet.
            if (faults && pick(8) == 0) {
                const QFileInfo info(relative);
                m_queue.push_back({ due, target,
                                    info.path() + QStringLiteral("/%1.sync-conflict-20240101-120000-ABCDEFG.%2")
                                                      .arg(info.completeBaseName(), info.suffix()),
                                    content, false });
            }
        }
    }
}

void Simulation::deliverDue(bool everything)
{
    // Stable order within a step keeps the run deterministic; a newer version of a file is never
    // overwritten by an older one that was delayed longer (the service keeps the newest).
    std::stable_sort(m_queue.begin(), m_queue.end(), [](const Delivery &a, const Delivery &b) { return a.due < b.due; });
    std::vector<Delivery> waiting;
    QHash<QString, int> newestDelivered;
    for (Delivery &delivery : m_queue) {
        if (!everything && delivery.due > m_step) {
            waiting.push_back(std::move(delivery));
            continue;
        }
        const QString path = packageOf(delivery.target) + QLatin1Char('/') + delivery.relativePath;
        if (delivery.partial || delivery.damaged) {
            if (!everything) {
                QFile file(path);
                if (file.open(QIODevice::WriteOnly))
                    file.write(delivery.partial ? delivery.content.left(delivery.content.size() / 2)
                                                : QByteArray(delivery.content.size(), 'Z'));
            }
            continue;
        }
        ++m_result.deliveries;
        write(path, delivery.content);
    }
    m_queue = std::move(waiting);
}

void Simulation::quiesce()
{
    for (int round = 0; round < kQuiescenceRounds; ++round) {
        for (int index = 0; index < int(m_devices.size()); ++index) {
            if (!device(index).isOpen())
                device(index).open();
        }
        deliverDue(true);
        for (int index = 0; index < int(m_devices.size()); ++index) {
            // A sync that left iterations for want of room asks for the next at once: those run too.
            for (int again = 0; again < kFollowUpSyncs; ++again) {
                ++m_result.syncs;
                if (!device(index).sync() && !SPSyncManager::isStall(device(index).lastError()))
                    m_result.failures.append(QStringLiteral("quiescence, device %1: %2").arg(index).arg(device(index).lastError().toString()));
                if (!device(index).engine().hasScheduledSync())
                    break;
            }
            collectWrites(index, false);
        }
        if (m_queue.empty())
            return;
    }
    m_result.failures.append(QStringLiteral("no quiescence after %1 rounds").arg(kQuiescenceRounds));
}

void Simulation::check()
{
    const QString reference = device(0).exportContent();
    const QStringList referenceLines = reference.split(QLatin1Char('\n'));
    const QSet<QString> referenceSet(referenceLines.cbegin(), referenceLines.cend());
    for (int index = 1; index < int(m_devices.size()); ++index) {
        const QString content = device(index).exportContent();
        if (content == reference)
            continue;
        // Only the objects that differ: whole contents hide them among hundreds of equal lines.
        const QStringList lines = content.split(QLatin1Char('\n'));
        const QSet<QString> lineSet(lines.cbegin(), lines.cend());
        QStringList difference;
        for (const QString &line : lines) {
            if (!referenceSet.contains(line))
                difference.append(QStringLiteral("device %1 only: %2").arg(index).arg(line));
        }
        for (const QString &line : referenceLines) {
            if (!lineSet.contains(line))
                difference.append(QStringLiteral("device 0 only: %1").arg(line));
        }
        m_result.failures.append(QStringLiteral("device %1 differs from device 0:\n%2").arg(index).arg(difference.join(QLatin1Char('\n'))));
    }
    SyncDevice &final = device(0);
    const auto deleted = [this](const QString &objectID) {
        return m_deleted.contains(objectID) || m_deleted.contains(m_parents.value(objectID));
    };
    for (const QString &objectID : std::as_const(m_inserted)) {
        if (!final.object(objectID) && !deleted(objectID) && !m_recorder->excusesLoss(objectID))
            m_result.failures.append(QStringLiteral("the insert of %1 was lost").arg(objectID));
    }
    for (const Edit &edit : std::as_const(m_edits)) {
        ManagedObject *object = final.object(edit.objectID);
        if (!object) {
            if (!deleted(edit.objectID) && !m_recorder->excusesLoss(edit.objectID))
                m_result.failures.append(QStringLiteral("%1 vanished with no deletion").arg(edit.objectID));
            continue;
        }
        if (object->valueForKey(edit.key).toString() == edit.value)
            continue;
        // By a later edit of what it set, or by a later deletion on the same device: that user gave up
        // the edit, whatever brings the object back (another device undoing its own deletion of it).
        const bool superseded = std::any_of(m_edits.cbegin(), m_edits.cend(), [&](const Edit &later) {
            return later.objectID == edit.objectID && later.key == edit.key && later.prior == edit.value;
        }) || std::any_of(m_deletions.cbegin(), m_deletions.cend(), [&](const Deletion &deletion) {
            return deletion.device == edit.device && deletion.act > edit.act
                && (deletion.objectID == edit.objectID || deletion.objectID == m_parents.value(edit.objectID));
        });
        if (!superseded && !m_recorder->excusesLoss(edit.objectID, edit.key, edit.value))
            m_result.failures.append(QStringLiteral("the edit %1.%2 = %3 was lost without a logged decision (now %4)")
                                         .arg(edit.objectID, edit.key, edit.value, object->valueForKey(edit.key).toString()));
    }
}

SyncSimulationResult Simulation::run()
{
    m_recorder = std::make_unique<DecisionRecorder>();
    join(0);
    act(0);
    syncDevice(0);
    for (int index = 1; index < m_options.devices && m_result.failures.isEmpty(); ++index) {
        deliverDue(true);
        // The store the new device copies holds saves the first device has not pushed yet.
        if (m_options.faults && pick(2) == 0)
            act(0);
        join(index);
        // Two devices join at the same moment: neither has seen the other's files.
        const bool together = m_options.faults && index + 1 < m_options.devices && pick(2) == 0;
        if (together)
            join(index + 1);
        syncDevice(index);
        // The new device's file reaches the first package before the next one joins from it.
        collectWrites(index, false);
        if (together) {
            syncDevice(++index);
            collectWrites(index, false);
        }
        deliverDue(true);
    }
    for (m_step = 0; m_step < m_options.steps && m_result.failures.isEmpty(); ++m_step) {
        const int index = pick(int(m_devices.size()));
        if (!device(index).isOpen()) {
            Error error;
            if (!device(index).open(&error))
                m_result.failures.append(QStringLiteral("device %1 did not reopen: %2").arg(index).arg(error.toString()));
            continue;
        }
        const int what = pick(10);
        if (what < 6)
            act(index);
        else if (what < 9 && m_options.faults && pick(4) == 0)
            syncUnderFault(index);
        else if (what < 9)
            syncDevice(index);
        else
            device(index).kill(); // between a save and its sync
        deliverDue(false);
    }
    if (m_result.failures.isEmpty()) {
        quiesce();
        check();
    }
    m_result.decisions = int(m_recorder->decisions.size());
    m_recorder.reset();
    m_devices.clear();
    return m_result;
}

} // namespace

SyncSimulationResult runSyncSimulation(const SyncSimulationOptions &options)
{
    Simulation simulation(options);
    return simulation.run();
}
