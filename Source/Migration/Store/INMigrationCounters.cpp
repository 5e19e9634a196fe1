/*
 * Moves counters that were stored as custom-field values onto the objects' own attributes,
 * consuming each value. Once every object is done, the field itself can be deleted.
 */
#include "Migration/Store/INMigrationCounters.h"

#include "Platform/ObjectStore/ManagedObject.h"
#include "Platform/ObjectStore/ManagedObjectContext.h"

namespace INMigrationCounters {

void assignCounter(const QString &attributeName, ManagedObject &object, const QString &key)
{
    // Stops at the first value whose field has the name. Any later value for the same field stays
    // untouched.
    for (ManagedObject *value : object.relatedObjects(QStringLiteral("attributeValues"))) {
        const ManagedObject *field = value->relatedObject(QStringLiteral("attribute"));
        if (!field || field->valueForKey(QStringLiteral("name")).toString() != attributeName)
            continue;
        bool ok = false;
        // Surrounding blanks are ignored: " 42 " gives 42, while "4a" or an empty value gives no
        // counter.
        const int counter = value->valueForKey(QStringLiteral("value")).toString().trimmed().toInt(&ok);
        object.setValueForKey(ok ? QVariant(counter) : QVariant(), key);
        // The value is deleted even when it held no number.
        value->managedObjectContext()->deleteObject(value);
        return;
    }
}

void removeCounterField(ManagedObjectContext &context, const QString &fieldContext, const QString &attributeName)
{
    const QList<ManagedObject *> fields = context.executeFetchRequest(
        FetchRequest(QStringLiteral("Attribute"),
                     Predicate::parse(QStringLiteral("context == %@ AND name == %@"), { fieldContext, attributeName })));
    // Only the last matching field is deleted; when none matches, nothing happens.
    if (!fields.isEmpty())
        context.deleteObject(fields.last());
}

} // namespace INMigrationCounters
