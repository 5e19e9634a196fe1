/*
 * Reads and writes named Parameter objects in a context. Object values are stored as text: the
 * reference prefix followed by the object's uniqueID. setValue creates the parameter on first use
 * and gives a referenced object a uniqueID when it has none. objectValue resolves either the
 * prefixed form or a URI representation back to an object. With duplicate names, the last
 * parameter found is the one read and written.
 */
#include "Migration/Store/INMigrationParameters.h"

#include "Model/Identity/SPUniqueIDGenerator.h"
#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"
#include "Platform/ObjectStore/PersistentStoreCoordinator.h"

namespace INMigrationParameters {

namespace {

const QString kParameterEntity = QStringLiteral("Parameter");
const QString kName = QStringLiteral("name");
const QString kValue = QStringLiteral("value");
const QString kUniqueID = QStringLiteral("uniqueID");

} // namespace

ManagedObject *parameterForName(ManagedObjectContext &context, const QString &name)
{
    const QList<ManagedObject *> matches = context.executeFetchRequest(
        FetchRequest(kParameterEntity, Predicate::parse(QStringLiteral("name == %@"), { name })));
    // When several parameters share a name, the last one wins.
    return matches.isEmpty() ? nullptr : matches.last();
}

QVariant value(ManagedObjectContext &context, const QString &name)
{
    ManagedObject *parameter = parameterForName(context, name);
    return parameter ? parameter->valueForKey(kValue) : QVariant();
}

ManagedObject *objectValue(ManagedObjectContext &context, const QString &name)
{
    const QVariant stored = value(context, name);
    // Only string values can refer to objects; anything else gives null.
    if (stored.metaType() != QMetaType::fromType<QString>())
        return nullptr;
    const QString text = stored.toString();
    if (text.startsWith(kReferencePrefix))
        return objectForUniqueID(context, text.mid(kReferencePrefix.size()));
    // Text without the prefix is read as an object URI representation.
    return context.objectForURIRepresentation(text);
}

void setValue(ManagedObjectContext &context, const QVariant &value, const QString &name)
{
    ManagedObject *parameter = parameterForName(context, name);
    if (!parameter) {
        // The name is set only when the parameter is created; an existing one keeps its name.
        parameter = context.insertNewObject(kParameterEntity);
        parameter->setValueForKey(name, kName);
    }
    // Objects are stored by uniqueID reference and every other value as it is, so objectValue can
    // tell the two apart by the prefix.
    if (ManagedObject *object = ManagedObject::fromVariant(value))
        parameter->setValueForKey(kReferencePrefix + obtainUniqueID(*object), kValue);
    else
        parameter->setValueForKey(value, kValue);
}

QString obtainUniqueID(ManagedObject &object)
{
    // A stored ID is reused, so saving the same object again writes the same text.
    const QString stored = object.valueForKey(kUniqueID).toString();
    if (!stored.isEmpty())
        return stored;
    // The ID is generated from the entity name; objectForUniqueID later recovers that name from it
    // to know what to fetch.
    const QString made = SPUniqueIDGenerator::generateUniqueIDForEntityName(object.entity().name());
    object.setValueForKey(made, kUniqueID);
    return made;
}

ManagedObject *objectForUniqueID(ManagedObjectContext &context, const QString &uniqueID)
{
    const QString entityName = SPUniqueIDGenerator::entityNameFromUniqueID(uniqueID);
    const PersistentStoreCoordinator *coordinator = context.persistentStoreCoordinator();
    // An ID whose entity cannot be recovered, or is not in the coordinator's model, gives null
    // without fetching.
    if (entityName.isEmpty() || !coordinator || !coordinator->model().entity(entityName))
        return nullptr;
    const QList<ManagedObject *> matches = context.executeFetchRequest(
        FetchRequest(entityName, Predicate::parse(QStringLiteral("uniqueID == %@"), { uniqueID })));
    // With duplicate IDs, the last match is returned.
    return matches.isEmpty() ? nullptr : matches.last();
}

} // namespace INMigrationParameters
