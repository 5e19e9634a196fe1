#include "Sync/Exchange/SPStampedChangeSet.h"

#include "Sync/SyncLog.h"

void SPStampedChangeSet::setValues(ObjectChanges &object, const QVariantMap &values, const SPChangeStamp &stamp)
{
    // A value set before the object's latest deletion died with it, whenever it is merged.
    if (object.deletedAt && *object.deletedAt > stamp)
        return;
    for (auto it = values.cbegin(); it != values.cend(); ++it) {
        const auto known = object.stamps.constFind(it.key());
        if (known != object.stamps.cend() && known.value() > stamp)
            continue;
        object.values.insert(it.key(), it.value());
        object.stamps.insert(it.key(), stamp);
    }
}

void SPStampedChangeSet::merge(const SPChangeSet &changes, const SPChangeStamp &stamp)
{
    // Each value keeps the highest stamp that set it, whether or not the object exists at that moment,
    // and the object's fate is its highest-stamped insert or deletion: the result is the same in
    // whatever order iterations are merged (a deletion merged after a later update must not wipe it,
    // should a later insert bring the object back).
    m_highestCounter = std::max(m_highestCounter, stamp.counter);
    for (auto it = changes.insertedObjects().cbegin(); it != changes.insertedObjects().cend(); ++it) {
        ObjectChanges &object = m_objects[it.key()];
        if (!object.existence || object.existence->stamp < stamp)
            object.existence = Existence { stamp, false };
        setValues(object, it.value(), stamp);
    }
    for (auto it = changes.updatedObjects().cbegin(); it != changes.updatedObjects().cend(); ++it)
        setValues(m_objects[it.key()], it.value(), stamp);
    for (const QString &objectID : changes.deletedObjects()) {
        ObjectChanges &object = m_objects[objectID];
        if (!object.existence || object.existence->stamp < stamp)
            object.existence = Existence { stamp, true };
        if (object.deletedAt && *object.deletedAt > stamp)
            continue;
        object.deletedAt = stamp;
        for (auto value = object.stamps.begin(); value != object.stamps.end();) {
            if (value.value() < stamp) {
                object.values.remove(value.key());
                value = object.stamps.erase(value);
            } else {
                ++value;
            }
        }
    }
}

void SPStampedChangeSet::dropChangesOutrankedBy(const SPStampedChangeSet &held, const IsHere &isHere)
{
    using Rule = SPSyncDecision::Rule;
    for (auto it = m_objects.begin(); it != m_objects.end();) {
        const auto heldIt = held.m_objects.constFind(it.key());
        if (heldIt == held.m_objects.cend()) {
            ++it;
            continue;
        }
        const ObjectChanges &mine = heldIt.value();
        ObjectChanges &incoming = it.value();
        const auto drop = [&](Rule rule, const QString &key, const QString &kept, const QString &dropped) {
            const bool oneValue = !key.isEmpty();
            SyncLog::decision({ rule, it.key(), key, kept, dropped,
                                oneValue ? mine.values.value(key) : QVariant(),
                                oneValue ? incoming.values.value(key) : QVariant(incoming.values) });
        };
        if (incoming.existence && mine.existence && mine.existence->stamp > incoming.existence->stamp
            && mine.existence->deleted != incoming.existence->deleted) {
            // The object's later fate here stands; the incoming insert or deletion goes.
            drop(mine.existence->deleted ? Rule::DeletionWins : Rule::LaterStampWins, {},
                 (mine.existence->deleted ? QStringLiteral("deletion ") : QStringLiteral("insert "))
                     + mine.existence->stamp.description(),
                 (incoming.existence->deleted ? QStringLiteral("deletion ") : QStringLiteral("insert "))
                     + incoming.existence->stamp.description());
            if (mine.existence->deleted) {
                it = m_objects.erase(it);
                continue;
            }
            // Re-inserted here after the incoming deletion: incoming values stamped later still count.
            incoming.existence.reset();
        }
        const bool absentHere = isHere && !isHere(it.key());
        const bool deletedHere = mine.existence && mine.existence->deleted && (!isHere || absentHere);
        const bool deletedThere = incoming.existence && incoming.existence->deleted;
        const bool insertedThere = incoming.existence && !incoming.existence->deleted;
        if (deletedHere && !insertedThere) {
            if (!incoming.values.isEmpty() && !deletedThere)
                drop(Rule::DeletionWins, {}, QStringLiteral("deletion ") + mine.existence->stamp.description(),
                     QStringLiteral("update"));
            it = m_objects.erase(it);
            continue;
        }
        if (insertedThere && (deletedHere || absentHere)) {
            // An insert of an object that is not here (deleted here, or not yet arrived when an update of
            // it was taken in, which then had nothing to change) makes it anew from its values alone: it
            // takes what this device holds of it stamped later, after any deletion, where the insert
            // holds nothing later (as the devices that had the object when those values came keep them).
            for (auto value = mine.values.cbegin(); value != mine.values.cend(); ++value) {
                const SPChangeStamp heldStamp = mine.stamps.value(value.key());
                const auto incomingStamp = incoming.stamps.constFind(value.key());
                if ((mine.deletedAt && !(heldStamp > *mine.deletedAt))
                    || (incomingStamp != incoming.stamps.cend() && !(heldStamp > incomingStamp.value())))
                    continue;
                if (incoming.values.contains(value.key()) && incoming.values.value(value.key()) != value.value())
                    drop(Rule::LaterStampWins, value.key(), heldStamp.description(), incomingStamp->description());
                incoming.values.insert(value.key(), value.value());
                incoming.stamps.insert(value.key(), heldStamp);
            }
            ++it;
            continue;
        }
        for (auto value = incoming.values.begin(); value != incoming.values.end();) {
            const auto heldStamp = mine.stamps.constFind(value.key());
            const SPChangeStamp incomingStamp = incoming.stamps.value(value.key());
            if (heldStamp != mine.stamps.cend() && heldStamp.value() > incomingStamp) {
                drop(Rule::LaterStampWins, value.key(), heldStamp.value().description(), incomingStamp.description());
                incoming.stamps.remove(value.key());
                value = incoming.values.erase(value);
            } else {
                // A value held here that the incoming one's device had not seen gives way to it: kept
                // where the user sees it, as the other way round.
                if (heldStamp != mine.stamps.cend() && mine.values.value(value.key()) != value.value())
                    SyncLog::decision({ Rule::LaterStampWins, it.key(), value.key(), incomingStamp.description(),
                                        heldStamp.value().description(), value.value(), mine.values.value(value.key()) });
                ++value;
            }
        }
        if (!incoming.existence && incoming.values.isEmpty())
            it = m_objects.erase(it);
        else
            ++it;
    }
}

void SPStampedChangeSet::dropValues(const ValueTest &drop)
{
    for (auto it = m_objects.begin(); it != m_objects.end();) {
        ObjectChanges &object = it.value();
        for (auto value = object.values.begin(); value != object.values.end();) {
            if (drop(it.key(), value.key(), object.stamps.value(value.key()))) {
                object.stamps.remove(value.key());
                value = object.values.erase(value);
            } else {
                ++value;
            }
        }
        if (!object.existence && object.values.isEmpty())
            it = m_objects.erase(it);
        else
            ++it;
    }
}

SPChangeSet SPStampedChangeSet::changeSet() const
{
    SPChangeSet::ObjectValues inserted;
    SPChangeSet::ObjectValues updated;
    QSet<QString> deleted;
    for (auto it = m_objects.cbegin(); it != m_objects.cend(); ++it) {
        const ObjectChanges &object = it.value();
        if (object.existence && object.existence->deleted)
            deleted.insert(it.key());
        else if (object.existence)
            inserted.insert(it.key(), object.values);
        else if (!object.values.isEmpty())
            updated.insert(it.key(), object.values);
    }
    return SPChangeSet(std::move(inserted), std::move(updated), std::move(deleted));
}
