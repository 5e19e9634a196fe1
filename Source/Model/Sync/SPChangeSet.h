// The objects inserted, updated and deleted by one or more saves, keyed by the objects' unique ids:
// the unit that sync exchanges between the copies of a database. A context collects its saves in one
// change set; each pushed iteration is stored as one; incoming iterations are merged into one and
// reconciled with the local one before they are applied.
//
// A plain value: a copy owns all of its values, so reconciling a copy never changes the original.
// Not synchronised; used on the thread of the context that records into it.
//
// Values of one object: property name → value, for attributes and to-one relationships only. An
// attribute holds its stored value (string, number, bool, Decimal, date, data, or a property-list tree);
// a to-one relationship holds the related object's unique id; a value that was cleared holds
// clearedValue(). To-many relationships are never recorded.
//
// Recording rules (insertValues, updateValues, deleteObjectWithID), which also govern merging:
//   insert  the id leaves the deleted set; its values are the given ones, which replace an earlier
//           insert as a whole and end a pending update (the later values win).
//   update  ignored when empty or when the id is deleted; otherwise laid over the id's pending insert,
//           or else over its pending update (made on first use). A later value wins per property.
//   delete  the id joins the deleted set; its insert and update end.
//
// Keyed archive (the change files of the sync folders): a dictionary at the root with
//   "i"  dictionary  unique id → values of the inserted objects
//   "u"  dictionary  unique id → values of the updated objects
//   "d"  set         unique ids of the deleted objects
// An empty collection is left out. Decimals travel as objects of class "NSDecimalNumber" holding
// their plain text under "NS.decimal"; cleared values as "NSNull".
#pragma once

#include "Platform/Core/Error.h"

#include <QByteArray>
#include <QMap>
#include <QSet>
#include <QString>
#include <QVariant>

#include <optional>

class SPChangeSet
{
public:
    using Values = QVariantMap;
    using ObjectValues = QMap<QString, Values>;

    static constexpr const char *kInsertedKey = "i";
    static constexpr const char *kUpdatedKey = "u";
    static constexpr const char *kDeletedKey = "d";

    SPChangeSet() = default;
    SPChangeSet(ObjectValues inserted, ObjectValues updated, QSet<QString> deleted);

    // The value that stands for a property that was cleared (the archive's "NSNull").
    static QVariant clearedValue() { return QVariant::fromValue(nullptr); }
    static bool isClearedValue(const QVariant &value);

    const ObjectValues &insertedObjects() const { return m_inserted; }
    const ObjectValues &updatedObjects() const { return m_updated; }
    const QSet<QString> &deletedObjects() const { return m_deleted; }

    bool hasChanges() const;
    void removeAllChanges();

    void insertValues(const Values &values, const QString &objectID);
    void updateValues(const Values &values, const QString &objectID);
    void deleteObjectWithID(const QString &objectID);
    // Forgets the id in all three collections.
    void removeObjectWithID(const QString &objectID);
    // Removes one value of the object; an object left without values loses its entry.
    void removeKeyForInsertedObjectWithID(const QString &key, const QString &objectID);
    void removeKeyForUpdatedObjectWithID(const QString &key, const QString &objectID);

    // Records a later change set into this one: its inserts, then its updates, then its deletions.
    void mergeWithChangeSet(const SPChangeSet &later);

    // Reconciles these local, not yet pushed changes with the incoming changes of other devices; both
    // sets change. A deletion on either side wins over every change the other side made to that
    // object; where both changed one property of an object the incoming value wins: a local update
    // drops it, a local insert takes the incoming value; local changes of other properties stay. An
    // incoming insert counts as an incoming value of each property it holds.
    void resolveConflictsUsingChangeSet(SPChangeSet &incoming);

    // The three collections, for logs.
    QString description() const;

    // The dictionary of the archive ("i", "u", "d"), and the change set of such a dictionary (nullopt and
    // *error when a collection has the wrong shape). A file that carries more keys beside them (the sync
    // engine's) goes through these and the two archive helpers below.
    QVariantMap propertyList() const;
    static std::optional<SPChangeSet> fromPropertyList(const QVariantMap &propertyList, Error *error = nullptr);

    // The keyed archive of the change set, or empty bytes and *error when a value cannot be archived.
    QByteArray archivedData(Error *error = nullptr) const;
    // The change set of a keyed archive; nullopt and *error for a damaged or foreign file.
    static std::optional<SPChangeSet> fromArchivedData(const QByteArray &data, Error *error = nullptr);
    // A dictionary of plain values (decimals included) as a keyed archive, and back: only plain value
    // classes are accepted, so a hostile file gives an error.
    static QByteArray archivedData(const QVariantMap &propertyList, Error *error = nullptr);
    static std::optional<QVariantMap> unarchivedPropertyList(const QByteArray &data, Error *error = nullptr);

    bool operator==(const SPChangeSet &other) const = default;

private:
    ObjectValues m_inserted;
    ObjectValues m_updated;
    QSet<QString> m_deleted;
};
