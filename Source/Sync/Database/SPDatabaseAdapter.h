// The database side of sync: hands the manager the local changes not yet pushed and applies the
// changes taken in from other devices to the store. This base holds the procedure of applying (inserts,
// then their values, then updates, then deletions, between hooks); SPCoreDataAdapter does each step on
// an object-store context. Main thread only.
#pragma once

#include "Model/Sync/SPChangeSet.h"
#include "Platform/Core/Error.h"

#include <QSet>
#include <QString>

#include <functional>

// What applying did beyond the change set itself.
struct SPApplyResult
{
    // Objects the store's delete rules removed along with the deleted ones (a line item added here to a
    // document deleted elsewhere): the other devices must delete them too. They are stored with the
    // apply's save as this device's own change (a save record), and pushed as such.
    QSet<QString> cascadedDeletions;
    // The unique ids of the objects the change set inserted or updated that exist afterwards.
    QSet<QString> changedObjects;
};

class SPDatabaseAdapter
{
public:
    SPDatabaseAdapter() = default;
    virtual ~SPDatabaseAdapter() = default;
    SPDatabaseAdapter(const SPDatabaseAdapter &) = delete;
    SPDatabaseAdapter &operator=(const SPDatabaseAdapter &) = delete;

    // Applies the change set and saves it, all or nothing: on failure the store and the context are as
    // they were before and *error says why.
    bool applyChangeSet(const SPChangeSet &changeSet, SPApplyResult *result = nullptr, Error *error = nullptr);

    // The start of a sync: the first part of the local changes not yet pushed (all of them when they are
    // few), detached from further recording. False and *error when pending edits cannot be saved.
    virtual bool willBeginSync(SPChangeSet *unsynced, Error *error) = 0;
    // The detached part was pushed: it is forgotten at once, and *next is the part after it (empty when
    // nothing is left, edits saved during the sync included). False and *error when that could not be
    // recorded: the sync must stop, the part is offered again at the next sync.
    virtual bool didPushPart(SPChangeSet *next, Error *error) = 0;
    // The objects the local changes after the detached part delete (as those changes, joined, would),
    // so that incoming changes can give way to them before the later parts are detached.
    virtual QSet<QString> unsyncedDeletionsAfterPart() const = 0;
    // The end of a sync: on success the detached part is pushed and forgotten; on failure it is kept,
    // ahead of the edits saved since, for the next sync. False and *storeError when what the store
    // records of the sync could not be written (the file busy, the disk full): it is kept, and the next
    // sync writes it (a part pushed then is not pushed again).
    virtual bool didFinishSync(const Error &error, Error *storeError) = 0;
    // Records every object of the store into *changeSet as an insert carrying all its values, as a save
    // of that object as new would record it: what seeds a device from a whole store. An entity whose
    // objects cannot be read is logged and skipped, and then false and *error say the set is not whole.
    virtual bool setupInitialChangeSet(SPChangeSet *changeSet, Error *error) = 0;

protected:
    // Steps of applying.
    virtual bool insertNewObjectWithID(const QString &uniqueID) = 0;
    virtual void updateValues(const SPChangeSet::Values &values, const QString &uniqueID) = 0;
    virtual void deleteObjectWithID(const QString &uniqueID) = 0;
    // Hooks around them: before anything is changed; after the last step (saving: false and *error
    // undoes everything); after a failure (undoing what was changed).
    virtual void willApplyChangeSet(const SPChangeSet &changeSet) = 0;
    virtual bool didApplyChangeSet(const SPChangeSet &changeSet, SPApplyResult *result, Error *error) = 0;
    virtual void didFailToApplyChangeSet(const SPChangeSet &changeSet) = 0;
    // Called between the objects applied (tens of thousands in a sync that catches up), where the caller
    // may let its window redraw; empty: nothing.
    virtual std::function<void()> turnBetweenObjects() const { return {}; }
};
