// The per-database parameters of a store being migrated, read and written on plain objects (a migration's
// objects have no entity classes, so the model's parameter functions do not apply). Names match exactly;
// of several Parameters with one name the last wins. References to stored objects are written in the
// stable form "uuid://" and the object's unique id; reading understands that form and the old object URIs
// of the context's own store. Free functions on a context; used on the migrating thread.
#pragma once

#include <QString>
#include <QVariant>

class ManagedObject;
class ManagedObjectContext;

namespace INMigrationParameters {

inline const QString kReferencePrefix = QStringLiteral("uuid://");

ManagedObject *parameterForName(ManagedObjectContext &context, const QString &name);
// The stored value, as it is.
QVariant value(ManagedObjectContext &context, const QString &name);
// The object the stored value refers to; null when it refers to nothing that exists.
ManagedObject *objectValue(ManagedObjectContext &context, const QString &name);
// Stores the value, inserting the Parameter when the name has none; an object as a "uuid://" reference.
void setValue(ManagedObjectContext &context, const QVariant &value, const QString &name);

// The object's unique id, made ("<id>@<Entity>") and stored when it has none.
QString obtainUniqueID(ManagedObject &object);
// The object of the context with that unique id, or null.
ManagedObject *objectForUniqueID(ManagedObjectContext &context, const QString &uniqueID);

} // namespace INMigrationParameters
