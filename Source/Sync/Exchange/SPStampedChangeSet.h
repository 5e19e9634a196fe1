// The changes of several iterations merged by their stamps: every property value, and whether each
// object exists, carries the stamp of the iteration that decided it, and the higher stamp wins whatever
// order the iterations are merged in. So devices that take in the same iterations in different orders
// end with the same values. Deletions win over updates of any stamp; an insert and a deletion of one
// object are decided by stamp (an undone deletion re-inserts the object later), and a re-inserted object
// keeps the values stamped after its deletion. Plain value; not
// synchronised.
#pragma once

#include "Model/Sync/SPChangeSet.h"
#include "Sync/Exchange/SPChangeStamp.h"

#include <QHash>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

class SPStampedChangeSet
{
public:
    // Records one iteration's change set under its stamp.
    void merge(const SPChangeSet &changes, const SPChangeStamp &stamp);

    // Drops what `held` outranks: `held` are the changes this device already holds that the merged
    // iterations had not taken in. A value loses to a higher-stamped value of the same property, an
    // update to a deletion, an insert to a later deletion and a deletion to a later insert. Each
    // decision is logged. `isHere` tells whether an object is in this device's store: a deletion in
    // `held` is its fate here only while it is not (an insert every merged iteration had seen, so not
    // in `held`, may have brought it back). Without it, a held deletion is taken as the object's fate.
    using IsHere = std::function<bool(const QString &uniqueID)>;
    void dropChangesOutrankedBy(const SPStampedChangeSet &held, const IsHere &isHere = {});

    // Drops the values for which `drop` (object id, key, the stamp that set it) holds; an object left
    // with no insert, deletion or value goes.
    using ValueTest = std::function<bool(const QString &uniqueID, const QString &key, const SPChangeStamp &stamp)>;
    void dropValues(const ValueTest &drop);

    // The merged changes in the shape sync applies and pushes.
    SPChangeSet changeSet() const;
    bool hasChanges() const { return !m_objects.isEmpty(); }
    // The highest counter merged in (0 when none).
    qint64 highestCounter() const { return m_highestCounter; }

private:
    struct Existence
    {
        SPChangeStamp stamp;
        bool deleted = false;
    };
    struct ObjectChanges
    {
        std::optional<Existence> existence; // none: only updates were merged
        std::optional<SPChangeStamp> deletedAt; // the latest deletion: values stamped before it are gone
        QVariantMap values; // of a deleted object too, for an insert stamped later that brings it back
        QHash<QString, SPChangeStamp> stamps; // per value
    };

    void setValues(ObjectChanges &object, const QVariantMap &values, const SPChangeStamp &stamp);

    QHash<QString, ObjectChanges> m_objects;
    qint64 m_highestCounter = 0;
};
