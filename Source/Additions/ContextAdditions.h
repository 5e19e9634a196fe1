// The operations the whole system uses on an object-store context instead of the raw ones: fetching by
// entity name with a predicate format, saving with the user's text edit committed first, deleting after
// the object agreed, finding objects again from their object-ID URLs (pasteboard, drag and drop), and
// reporting failed saves. Free functions holding no state; used on the context's thread.
#pragma once

#include "Platform/Core/Error.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/Predicates/Predicate.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <functional>

class ManagedObjectContext;
class QMimeData;

namespace ContextAdditions {

// All objects of the entity (sub-entities included) matching the predicate format filled with
// `arguments`; an empty format matches everything. No order, no limit. A malformed format or a failed
// fetch is logged and answers an empty list (and *error when asked for).
QList<ManagedObject *> fetchObjectsForEntityName(ManagedObjectContext &context, const QString &entityName,
                                                 const QString &format = {}, const QVariantList &arguments = {},
                                                 Error *error = nullptr);
QList<ManagedObject *> fetchObjectsForEntityName(ManagedObjectContext &context, const QString &entityName,
                                                 const PredicatePtr &predicate, Error *error = nullptr);
template<class T>
QList<T *> fetchObjectsForEntityName(ManagedObjectContext &context, const QString &entityName,
                                     const QString &format = {}, const QVariantList &arguments = {},
                                     Error *error = nullptr)
{
    QList<T *> typed;
    for (ManagedObject *object : fetchObjectsForEntityName(context, entityName, format, arguments, error)) {
        if (T *t = dynamic_cast<T *>(object))
            typed.append(t);
    }
    return typed;
}
// The objects of the entity whose `key` equals `value` exactly. Names and codes that come from users,
// files or the network are looked up this way, never with LIKE, where "*" and "?" would reach other
// records. The last one fetched is the one look-ups by name answer.
QList<ManagedObject *> fetchObjectsWithValue(ManagedObjectContext &context, const QString &entityName,
                                             const QString &key, const QVariant &value, Error *error = nullptr);
template<class T> T *lastObjectWithValue(ManagedObjectContext &context, const QString &key, const QVariant &value)
{
    const QList<ManagedObject *> found
        = fetchObjectsWithValue(context, QString::fromLatin1(T::kEntityName), key, value);
    return found.isEmpty() ? nullptr : dynamic_cast<T *>(found.last());
}
// All objects of the entity, ascending by `key` when one is given.
QList<ManagedObject *> fetchObjectsForEntityNameSortedBy(ManagedObjectContext &context, const QString &entityName,
                                                         const QString &key, Error *error = nullptr);

// The object an object-ID URL string names; null for an empty string, a URL of another store, or an
// object that no longer exists.
ManagedObject *managedObjectForURIRepresentation(ManagedObjectContext &context, const QString &uri);
// The objects found, in order; those not found are skipped.
QList<ManagedObject *> managedObjectsForURIRepresentations(ManagedObjectContext &context, const QStringList &uris);
// The objects whose URLs are on the pasteboard, in its order, that are of one of the entities (or below
// them); an empty list of entities keeps every object.
QList<ManagedObject *> managedObjectsFromPasteboard(ManagedObjectContext &context, const QMimeData &pasteboard,
                                                    const QStringList &entityNames);
// Calls `block` for each URL of a drag that names an object ID of this context's store, with the object
// (null when it no longer exists); the block may set *stop.
void enumerateEntitiesInDragInfo(ManagedObjectContext &context, const QMimeData &dragInfo,
                                 const std::function<void(ManagedObject *object, bool *stop)> &block);
// The objects of a drag that are of one of the entities (or below them).
QList<ManagedObject *> draggingObjectsOfClass(ManagedObjectContext &context, const QStringList &entityNames,
                                              const QMimeData &dragInfo);

QUrl databaseURL(const ManagedObjectContext &context);
QString databasePath(const ManagedObjectContext &context);

// Saves the context with the text edit in progress committed first and resumed afterwards. An unchanged
// context answers true at once. A failure is logged (logError), reported through *error and answers
// false; an exception anywhere answers false too.
[[nodiscard]] bool saveChanges(ManagedObjectContext &context, Error *error = nullptr);

// Deletes the object when it agrees (MOBase::canDelete, which fills *error on refusal) and processes the
// pending changes at once. False without an error for null or an object already deleted.
bool deleteEntity(ManagedObjectContext &context, ManagedObject *object, Error *error);
// Tries every object, also after a refusal; true only when all were deleted. *error holds the last refusal.
bool deleteEntities(ManagedObjectContext &context, const QList<ManagedObject *> &objects, Error *error);
// The same, showing the "Could not delete" alert through the registered user interface on a refusal.
bool deleteEntities(ManagedObjectContext &context, const QList<ManagedObject *> &objects);
bool deleteEntity(ManagedObjectContext &context, ManagedObject *object);

// Logs a failed save with its underlying errors.
void logError(const Error &error);

} // namespace ContextAdditions
