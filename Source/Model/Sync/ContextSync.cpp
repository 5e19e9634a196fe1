#include "Model/Sync/ContextSync.h"

#include "Model/Identity/SPUniqueIDGenerator.h"
#include "Platform/ObjectStore/EntityDescription.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

namespace {

const QString kUniqueIDKey = QStringLiteral("uniqueID");

} // namespace

namespace ContextSync {

SPChangeSet *currentChangeSet(const ManagedObjectContext &context)
{
    return context.attachment<SPChangeSet>().get();
}

void setCurrentChangeSet(ManagedObjectContext &context, std::shared_ptr<SPChangeSet> changeSet)
{
    context.setAttachment(std::move(changeSet));
}

ManagedObject *objectForUniqueID(ManagedObjectContext &context, const QString &uniqueID, Error *error)
{
    const QString entityName = SPUniqueIDGenerator::entityNameFromUniqueID(uniqueID);
    const PersistentStoreCoordinator *coordinator = context.persistentStoreCoordinator();
    if (entityName.isEmpty() || !coordinator || !coordinator->model().entity(entityName))
        return nullptr;
    FetchRequest request(entityName, Predicate::parse(QStringLiteral("uniqueID == %@"), { uniqueID }));
    Error fetchError;
    const QList<ManagedObject *> found = context.executeFetchRequest(request, &fetchError);
    if (!fetchError.isNull()) {
        Error::set(error, fetchError);
        return nullptr;
    }
    return found.isEmpty() ? nullptr : found.last();
}

QList<ManagedObject *> obtainUniqueIDsForObjects(const QList<ManagedObject *> &objects)
{
    QList<ManagedObject *> given;
    for (ManagedObject *object : objects) {
        if (!object || object->entity().propertyIndex(kUniqueIDKey) < 0)
            continue;
        if (!object->valueForKey(kUniqueIDKey).toString().isEmpty())
            continue;
        object->setValueForKey(SPUniqueIDGenerator::generateUniqueIDForEntityName(object->entity().name()),
                               kUniqueIDKey);
        given.append(object);
    }
    return given;
}

} // namespace ContextSync
