/*
 * Wraps context operations so that failures are logged and reported through Error rather than
 * thrown. Fetches go through runFetch, which turns exceptions into errors. The URL look-ups
 * resolve object-ID strings through the context or its store coordinator, and isOfEntities filters
 * the results by entity. Saving and deleting consult the optional user interface held in the
 * file-level pointer: without one, saves skip edit handling and failed deletions show no alert.
 */
#include "Additions/ContextAdditions.h"

#include "Additions/ContextUserInterface.h"
#include "Model/Base/MOBase.h"
#include "Model/ModelLog.h"
#include "Platform/Foundation/StringTables.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

#include <QMimeData>

#include <exception>

namespace {

// Set through setCurrent and read by saveChanges and by the deleteEntities that shows alerts.
ContextUserInterface *g_userInterface = nullptr;

// Null never matches, and an empty list matches any other object. Each name is resolved in the
// object's own model and unknown names are skipped; isKindOf lets an object of a sub-entity match
// its parent's name.
bool isOfEntities(const ManagedObject *object, const QStringList &entityNames)
{
    if (!object)
        return false;
    if (entityNames.isEmpty())
        return true;
    const EntityDescription &entity = object->entity();
    for (const QString &name : entityNames) {
        if (const EntityDescription *other = entity.model().entity(name); other && entity.isKindOf(other))
            return true;
    }
    return false;
}

// An exception from the fetch becomes an app-domain Error, so both ways of failing are logged,
// copied to *error and answered with an empty list rather than a partial one.
QList<ManagedObject *> runFetch(ManagedObjectContext &context, const FetchRequest &request, Error *error)
{
    Error fetchError;
    QList<ManagedObject *> found;
    try {
        found = context.executeFetchRequest(request, &fetchError);
    } catch (const std::exception &exception) {
        fetchError = Error(Error::kAppDomain, Error::kAppCode, QString::fromUtf8(exception.what()));
    }
    if (!fetchError.isNull()) {
        ModelLog::error(fetchError.toString());
        Error::set(error, fetchError);
        return {};
    }
    return found;
}

} // namespace

ContextUserInterface *ContextUserInterface::current()
{
    return g_userInterface;
}

void ContextUserInterface::setCurrent(ContextUserInterface *userInterface)
{
    g_userInterface = userInterface;
}

namespace ContextAdditions {

QList<ManagedObject *> fetchObjectsForEntityName(ManagedObjectContext &context, const QString &entityName,
                                                 const QString &format, const QVariantList &arguments, Error *error)
{
    PredicatePtr predicate;
    // An empty format leaves the predicate null, which matches every object of the entity.
    if (!format.isEmpty()) {
        Error parseError;
        predicate = Predicate::parse(format, arguments, &parseError);
        if (!predicate) {
            ModelLog::error(parseError.toString());
            Error::set(error, parseError);
            return {};
        }
    }
    return fetchObjectsForEntityName(context, entityName, predicate, error);
}

QList<ManagedObject *> fetchObjectsForEntityName(ManagedObjectContext &context, const QString &entityName,
                                                 const PredicatePtr &predicate, Error *error)
{
    return runFetch(context, FetchRequest(entityName, predicate), error);
}

QList<ManagedObject *> fetchObjectsWithValue(ManagedObjectContext &context, const QString &entityName,
                                             const QString &key, const QVariant &value, Error *error)
{
    // %K inserts the key as a key path and %@ inserts the value as a constant, so the value's text
    // is never parsed as predicate syntax.
    return fetchObjectsForEntityName(context, entityName, QStringLiteral("%K == %@"), { key, value }, error);
}

QList<ManagedObject *> fetchObjectsForEntityNameSortedBy(ManagedObjectContext &context, const QString &entityName,
                                                         const QString &key, Error *error)
{
    FetchRequest request(entityName);
    if (!key.isEmpty())
        request.sortDescriptors.append(SortDescriptor(key, true));
    return runFetch(context, request, error);
}

ManagedObject *managedObjectForURIRepresentation(ManagedObjectContext &context, const QString &uri)
{
    if (uri.isEmpty())
        return nullptr;
    return context.objectForURIRepresentation(uri);
}

QList<ManagedObject *> managedObjectsForURIRepresentations(ManagedObjectContext &context, const QStringList &uris)
{
    QList<ManagedObject *> objects;
    for (const QString &uri : uris) {
        if (ManagedObject *object = managedObjectForURIRepresentation(context, uri))
            objects.append(object);
    }
    return objects;
}

QList<ManagedObject *> managedObjectsFromPasteboard(ManagedObjectContext &context, const QMimeData &pasteboard,
                                                    const QStringList &entityNames)
{
    QList<ManagedObject *> objects;
    for (const QUrl &url : pasteboard.urls()) {
        // A URL that names nothing gives null, which isOfEntities rejects, so the result never
        // holds null.
        ManagedObject *object = managedObjectForURIRepresentation(context, url.toString());
        if (isOfEntities(object, entityNames))
            objects.append(object);
    }
    return objects;
}

void enumerateEntitiesInDragInfo(ManagedObjectContext &context, const QMimeData &dragInfo,
                                 const std::function<void(ManagedObject *object, bool *stop)> &block)
{
    const PersistentStoreCoordinator *coordinator = context.persistentStoreCoordinator();
    // Without a coordinator no URL can become an object ID, so the block is never called.
    if (!coordinator)
        return;
    bool stop = false;
    for (const QUrl &url : dragInfo.urls()) {
        const ManagedObjectID id = coordinator->managedObjectIDForURIRepresentation(url.toString());
        // A URL that is not an object ID of this store, such as an ordinary dropped link, is
        // skipped without calling the block.
        if (id.isNull())
            continue;
        block(context.existingObjectWithID(id), &stop);
        // The stop flag is checked only after the block returns, so the current object is always
        // delivered.
        if (stop)
            break;
    }
}

QList<ManagedObject *> draggingObjectsOfClass(ManagedObjectContext &context, const QStringList &entityNames,
                                              const QMimeData &dragInfo)
{
    QList<ManagedObject *> objects;
    // The stop flag is ignored, so every URL of the drag is examined.
    enumerateEntitiesInDragInfo(context, dragInfo, [&](ManagedObject *object, bool *) {
        if (isOfEntities(object, entityNames))
            objects.append(object);
    });
    return objects;
}

QUrl databaseURL(const ManagedObjectContext &context)
{
    const PersistentStoreCoordinator *coordinator = context.persistentStoreCoordinator();
    // Gives an empty URL when there is no coordinator or it has no store, and databasePath then
    // gives an empty string.
    return coordinator && coordinator->hasStore() ? QUrl::fromLocalFile(coordinator->storePath()) : QUrl();
}

QString databasePath(const ManagedObjectContext &context)
{
    return databaseURL(context).toLocalFile();
}

bool saveChanges(ManagedObjectContext &context, Error *error)
{
    // The context belongs to one thread, which is the lock the original design takes here.
    try {
        ContextUserInterface *userInterface = ContextUserInterface::current();
        // Text still being typed counts: saving right after typing must not leave it behind.
        if (!context.hasChanges() && !(userInterface && userInterface->hasPendingEdit()))
            return true;
        // The order matters. First the edit is committed so the typed text reaches the context.
        // Then the context is checked again, because committing may have made the only changes.
        // Then it is saved, and only after that is editing resumed, so the control comes back
        // whether the save succeeded or not.
        const std::function<void()> resumeEditing = userInterface ? userInterface->commitEditing() : nullptr;
        // Committing left the context unchanged: editing is resumed and the call succeeds without
        // saving.
        if (!context.hasChanges()) {
            if (resumeEditing)
                resumeEditing();
            return true;
        }
        Error saveError;
        const bool saved = context.save(&saveError);
        if (!saved) {
            logError(saveError);
            Error::set(error, saveError);
        }
        if (resumeEditing)
            resumeEditing();
        return saved;
    } catch (const std::exception &exception) {
        // An exception from committing, saving or resuming becomes an app-domain Error, which is
        // logged like a failed save and answered as false.
        const Error failure(Error::kAppDomain, Error::kAppCode, QString::fromUtf8(exception.what()));
        logError(failure);
        Error::set(error, failure);
        return false;
    }
}

bool deleteEntity(ManagedObjectContext &context, ManagedObject *object, Error *error)
{
    // These cases leave *error untouched, and that is how deleteEntities tells them apart from
    // refusals.
    if (!object || object->isDeleted() || !object->isValid())
        return false;
    // Only MOBase objects are asked. Any other managed object is deleted without a check.
    if (const auto *base = dynamic_cast<const MOBase *>(object); base && !base->canDelete(error))
        return false;
    context.deleteObject(object);
    // The pending changes are processed within this call rather than left for later.
    context.processPendingChanges();
    return true;
}

bool deleteEntities(ManagedObjectContext &context, const QList<ManagedObject *> &objects, Error *error)
{
    // Loops over a copy, so the loop is unaffected if the caller's list changes while objects are
    // deleted.
    const QList<ManagedObject *> copy = objects;
    bool all = true;
    for (ManagedObject *object : copy) {
        Error refusal;
        if (!deleteEntity(context, object, &refusal)) {
            all = false;
            // Only a refusal that carries an error overwrites *error. For example, [A refused with
            // E, B already deleted] leaves E and answers false.
            if (!refusal.isNull())
                Error::set(error, refusal);
        }
    }
    return all;
}

bool deleteEntities(ManagedObjectContext &context, const QList<ManagedObject *> &objects)
{
    Error error;
    if (deleteEntities(context, objects, &error))
        return true;
    // A false result without an error, from null or already-deleted objects, shows no alert.
    if (!error.isNull()) {
        if (ContextUserInterface *userInterface = ContextUserInterface::current()) {
            userInterface->showAlert(
                context, localizedAppString(QStringLiteral("Could not delete")),
                localizedAppString(QStringLiteral("The object is already deleted or it is in use. (%@)"))
                    .replace(QStringLiteral("%@"), error.localizedDescription()),
                localizedAppString(QStringLiteral("Ok")));
        }
    }
    return false;
}

bool deleteEntity(ManagedObjectContext &context, ManagedObject *object)
{
    // A null object answers false here, so deleteEntities and its alert are never reached.
    return object && deleteEntities(context, QList<ManagedObject *> { object });
}

void logError(const Error &error)
{
    ModelLog::error(QStringLiteral("Error: %1").arg(error.toString()));
    const QVariant underlying = error.userInfo().value(Error::kUnderlyingErrorKey);
    // The underlying-error entry may hold one value or a list, and both become a list. Entries
    // that are not Error values, a missing entry among them, are skipped.
    const QVariantList errors = underlying.metaType() == QMetaType::fromType<QVariantList>()
        ? underlying.toList()
        : QVariantList { underlying };
    for (const QVariant &value : errors) {
        if (value.canConvert<Error>())
            ModelLog::error(QStringLiteral("Underlying error: %1").arg(value.value<Error>().toString()));
    }
}

} // namespace ContextAdditions
