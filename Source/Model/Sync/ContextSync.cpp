/*
 * Keeps sync state on an object-store context as attachments keyed by their type; attaching
 * replaces the earlier value of that type, and null removes it. Change sets, the sink, the
 * only-changes-in-turns flag and the recording link each have a type of their own. recordSavesInto
 * ties a change set to the context's willSave signal and to its save-metadata provider, so each
 * save begins with an empty set and hands it to the sink. The unique-id look-up fetches from the
 * entity the id names, and the insert reuses a found object unless told to override.
 */
#include "Model/Sync/ContextSync.h"

#include "Model/Identity/SPUniqueIDGenerator.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

namespace {

const QString kUniqueIDKey = QStringLiteral("uniqueID");

// The sink attached to a main context, under a type of its own in the attachment slots.
struct AttachedSink
{
    std::shared_ptr<SPSaveRecordSink> sink;
};

// Attached while the context's saves record only what was changed in the turns of its own work.
struct OnlyChangesInTurns
{
};

// A recording context's link to its sink: ended when the recording is.
struct Recording
{
    QMetaObject::Connection willSave;
    // Destroying the attachment, when it is replaced or detached, disconnects the willSave
    // handler, so an ended recording no longer empties its set.
    ~Recording() { QObject::disconnect(willSave); }
};

} // namespace

namespace ContextSync {

SPChangeSet *currentChangeSet(const ManagedObjectContext &context)
{
    // Null when no SPChangeSet is attached.
    return context.attachment<SPChangeSet>().get();
}

void setCurrentChangeSet(ManagedObjectContext &context, std::shared_ptr<SPChangeSet> changeSet)
{
    context.setAttachment(std::move(changeSet));
}

void setRecordingOnlyChangesInTurns(ManagedObjectContext &context, bool on)
{
    // The flag is the mere presence of an empty attachment; turning it off removes that
    // attachment.
    context.setAttachment(on ? std::make_shared<OnlyChangesInTurns>() : nullptr);
}

bool recordsOnlyChangesInTurns(const ManagedObjectContext &context)
{
    return context.attachment<OnlyChangesInTurns>() != nullptr;
}

std::shared_ptr<SPSaveRecordSink> saveRecordSink(const ManagedObjectContext &context)
{
    const std::shared_ptr<AttachedSink> attached = context.attachment<AttachedSink>();
    return attached ? attached->sink : nullptr;
}

void setSaveRecordSink(ManagedObjectContext &context, std::shared_ptr<SPSaveRecordSink> sink)
{
    // A null sink detaches rather than attaching an empty wrapper, so saveRecordSink then answers
    // null.
    context.setAttachment(sink ? std::make_shared<AttachedSink>(AttachedSink { std::move(sink) }) : nullptr);
}

std::shared_ptr<SPChangeSet> recordSavesInto(ManagedObjectContext &context, std::shared_ptr<SPSaveRecordSink> sink)
{
    // Replacing the Recording attachment with null first disconnects any earlier recording's
    // willSave handler, whatever the new sink is.
    context.setAttachment(std::shared_ptr<Recording>());
    if (!sink) {
        // Clearing the provider stops later saves from asking an old sink for metadata.
        context.setSaveMetadataProvider({});
        setCurrentChangeSet(context, nullptr);
        return nullptr;
    }
    auto recorded = std::make_shared<SPChangeSet>();
    setCurrentChangeSet(context, recorded);
    // A save that failed before its transaction leaves records of changes never written: every save
    // starts from an empty set.
    auto recording = std::make_shared<Recording>();
    // The direct connection empties the set synchronously within the willSave emission. The lambda
    // holds the set by shared pointer, so the set stays valid even after it is detached as
    // current.
    recording->willSave = QObject::connect(
        &context, &ManagedObjectContext::willSave, &context, [recorded] { recorded->removeAllChanges(); },
        Qt::DirectConnection);
    context.setAttachment(std::move(recording));
    // Both callbacks capture the sink and the set by shared pointer, keeping them alive while the
    // provider is set. The second hands the set to the sink and then empties it after each save
    // ends, whether or not it was committed.
    context.setSaveMetadataProvider([sink, recorded] { return sink->additionsForSave(*recorded); },
                                    [sink, recorded](bool committed, qint64 recordID) {
                                        sink->saveDidEnd(*recorded, committed, recordID);
                                        recorded->removeAllChanges();
                                    });
    return recorded;
}

ManagedObject *objectForUniqueID(ManagedObjectContext &context, const QString &uniqueID, Error *error)
{
    const QString entityName = SPUniqueIDGenerator::entityNameFromUniqueID(uniqueID);
    const PersistentStoreCoordinator *coordinator = context.persistentStoreCoordinator();
    // An id whose entity the model does not know answers null without fetching and leaves *error
    // untouched.
    if (entityName.isEmpty() || !coordinator || !coordinator->model().entity(entityName))
        return nullptr;
    FetchRequest request(entityName, Predicate::parse(QStringLiteral("uniqueID == %@"), { uniqueID }));
    Error fetchError;
    const QList<ManagedObject *> found = context.executeFetchRequest(request, &fetchError);
    // *error is set only when the fetch itself fails, not when it finds nothing.
    if (!fetchError.isNull()) {
        Error::set(error, fetchError);
        return nullptr;
    }
    return found.isEmpty() ? nullptr : found.last();
}

ManagedObject *insertNewObjectWithUniqueID(ManagedObjectContext &context, const QString &uniqueID, bool override,
                                           Error *error)
{
    // With override the look-up is skipped, so an object can be made even when one with the same
    // id exists.
    if (!override) {
        Error lookupError;
        if (ManagedObject *existing = objectForUniqueID(context, uniqueID, &lookupError))
            return existing;
        if (!lookupError.isNull()) {
            Error::set(error, lookupError);
            return nullptr;
        }
    }
    const PersistentStoreCoordinator *coordinator = context.persistentStoreCoordinator();
    const QString entityName = SPUniqueIDGenerator::entityNameFromUniqueID(uniqueID);
    const EntityDescription *entity = coordinator && !entityName.isEmpty() ? coordinator->model().entity(entityName) : nullptr;
    // An unknown or abstract entity answers null without setting *error, unlike a failed look-up.
    if (!entity || entity->isAbstract())
        return nullptr;
    // Made with its id, so that it makes no id of its own on the way.
    return context.insertNewObject(entity->name(), { { kUniqueIDKey, uniqueID } });
}

QList<ManagedObject *> obtainUniqueIDsForObjects(const QList<ManagedObject *> &objects)
{
    QList<ManagedObject *> given;
    for (ManagedObject *object : objects) {
        // Null entries and objects whose entity has no uniqueID property are skipped.
        if (!object || object->entity().propertyIndex(kUniqueIDKey) < 0)
            continue;
        if (!object->valueForKey(kUniqueIDKey).toString().isEmpty())
            continue;
        // The id is generated for the object's entity name, the name entityNameFromUniqueID is
        // asked for when the id is later looked up.
        object->setValueForKey(SPUniqueIDGenerator::generateUniqueIDForEntityName(object->entity().name()),
                               kUniqueIDKey);
        given.append(object);
    }
    // Only the objects that received an id here are answered, in their input order.
    return given;
}

} // namespace ContextSync
